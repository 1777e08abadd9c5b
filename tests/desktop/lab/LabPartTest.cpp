// A part of a lab run read back: what was written comes back whole, and
// whatever does not belong to the run it names is refused with its line.
#include <gtest/gtest.h>

#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LabPart.hpp"

namespace {

// All the numbers set here differ from one another, so two members swapped in writing or reading
// would show in the comparison.
TEST(LabPartTest, AResultComesBackAsItWasWritten) {
    LabAttempt::Result r;
    r.outcome = "clear";
    r.score = 15690;
    r.timeLeft = -4; // a clear in the last frames shows the clock past zero
    r.stars = 1;
    r.frames = 21600;
    r.moves = 7;
    r.reshuffles = 2;
    r.dirtyLeft = 0;
    r.timeGemsUnused = 3;
    // Going through dump and parse tests the written text, not just the JSON value in memory.
    EXPECT_EQ(LabAttempt::Result::fromJson(nlohmann::json::parse(r.toJson().dump())), r);
    // A crashed attempt has an outcome and otherwise default values. It must read back like any
    // other, or a part holding one could not be read.
    LabAttempt::Result crashed;
    crashed.outcome = LabAttempt::kCrashed;
    EXPECT_EQ(LabAttempt::Result::fromJson(crashed.toJson()), crashed);

    // Each case spoils one member of a result that is otherwise good, so the refusal can come from
    // that member alone. 4294967296 is 2 to the 32nd and would turn into 0 if cut to 32 bits; 1.5
    // and the string "10" must not be converted quietly either. A negative frame count is refused,
    // though a negative timeLeft is fine.
    for (const auto& [member, value] :
         std::vector<std::pair<std::string, nlohmann::json>>{{"outcome", "won"},
                                                             {"outcome", 1},
                                                             {"score", "10"},
                                                             {"score", 1.5},
                                                             {"moves", 4294967296LL},
                                                             {"frames", -1},
                                                             {"stars", nullptr}}) {
        nlohmann::json j = r.toJson();
        j[member] = value;
        EXPECT_FALSE(LabAttempt::Result::fromJson(j)) << member << " = " << value.dump();
    }
    // A member left out is refused too, rather than read as 0.
    nlohmann::json missing = r.toJson();
    missing.erase("dirtyLeft");
    EXPECT_FALSE(LabAttempt::Result::fromJson(missing));
}

class LabPartReadTest : public testing::Test {
protected:
    void SetUp() override {
        m_options = LabOptions::parse({"--stages", "2,5", "--runs", "3", "--bot", "greedy,novice",
                                       "--shard", "2/3", "--layouts", "my.txt"},
                                      1)
                        .options.value();
        // Stage 5 alone has its layout replaced, so the header has a layout to carry and stage 2
        // has none.
        m_layouts[5] = {"00000000", "00000000", "00000000", "00000000",
                        "00000000", "00000000", "00000000", "00000001"};
        m_text = LabPart::headerLine(LabPart::headerOf(m_options, m_layouts));
        for (const std::size_t index : m_options.shardAttempts()) {
            LabAttempt::Result r;
            r.outcome = "timeup";
            // The score repeats the attempt's index, so a result attached to the wrong entry can
            // be told after reading.
            r.score = static_cast<int>(index);
            m_text += LabPart::entryLine({index, m_options.attemptAt(index), r});
        }
        m_text += LabPart::endLine(m_options.shardAttempts().size());
    }
    // The part's line `n` (from 1), without its newline.
    std::string line(std::size_t n) const {
        // Skips n - 1 newlines to reach the start of the line. The part must have a line n, so n
        // runs from 1 to 6 here.
        std::size_t at = 0;
        for (std::size_t k = 1; k < n; ++k)
            at = m_text.find('\n', at) + 1;
        return m_text.substr(at, m_text.find('\n', at) - at);
    }
    // The old line is found by its text, not its position, which works because the lines of the
    // part all differ.
    std::string replaced(std::size_t n, const std::string& with) const {
        std::string text = m_text;
        const std::string old = line(n);
        text.replace(text.find(old), old.size(), with);
        return text;
    }

    LabOptions m_options;
    std::map<int, std::array<std::string, 8>> m_layouts;
    std::string m_text;
};

TEST_F(LabPartReadTest, APartReadsBackWhole) {
    const LabPart::Contents c = LabPart::parse(m_text);
    ASSERT_EQ(c.error, "");
    ASSERT_TRUE(c.header);
    EXPECT_TRUE(c.complete);
    // In a whole part the good bytes reach to the very end of the text.
    EXPECT_EQ(c.goodBytes, m_text.size());
    EXPECT_TRUE(c.header->sameRun(LabPart::headerOf(m_options, m_layouts)));
    EXPECT_EQ(c.header->layouts, m_layouts);
    EXPECT_EQ(c.header->shardIndex, 2);
    EXPECT_EQ(c.header->shardCount, 3);
    ASSERT_EQ(c.entries.size(), m_options.shardAttempts().size());
    for (const LabPart::Entry& e : c.entries)
        EXPECT_EQ(e.result.score, static_cast<int>(e.index));
}

// One way to spoil the part, with the start of the error it must give.
struct Damage {
    const char* reason;
    std::size_t line; // replaced, or 0 to cut the text
    std::string with;
    std::string error;
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.reason;
}

// The fixture is already a GoogleTest test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class LabPartDamageTest : public LabPartReadTest, public testing::WithParamInterface<Damage> {};

TEST_P(LabPartDamageTest, IsRefusedNamingItsLine) {
    const Damage& d = GetParam();
    std::string text = d.line == 0 ? m_text.substr(0, m_text.size() - 5) : replaced(d.line, d.with);
    if (d.with.find("LINE2") != std::string::npos)
        text = replaced(d.line, line(2));
    const LabPart::Contents c = LabPart::parse(text);
    // Only the start of the error is compared, so a case may leave off details such as the index
    // of the repeated attempt.
    EXPECT_EQ(c.error.substr(0, d.error.size()), d.error) << c.error;
    EXPECT_FALSE(c.complete);
}

// The cases go from the header down to the end line. Stage 81 is refused with the option's own
// message, so the header's run passes through the same checks as a command line. Attempt 0 is
// complete and well formed but belongs to another shard. Indices run from 0 to 11, so 12 is the
// first past the run, and its empty plan and result show that the index is checked before them. An
// end line that says 3 after 4 good entries is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Table, LabPartDamageTest,
    testing::Values(
        Damage{"not JSON", 1, "{\"format\":", "line 1: not a JSON object"},
        Damage{"no part", 1, "{\"format\":\"something else\"}", "line 1: not a part"},
        Damage{"a later version", 1,
               "{\"format\":\"tellumbo-lab part\",\"version\":2,\"run\":{},\"shard\":{}}",
               "line 1: a part of version 2"},
        Damage{"a run the lab refuses", 1,
               "{\"format\":\"tellumbo-lab part\",\"version\":1,\"run\":{\"stages\":[81],"
               "\"runs\":1,\"seed\":1,\"bots\":[\"greedy\"],\"layouts\":null},"
               "\"shard\":{\"index\":1,\"count\":1},\"attempts\":1}",
               "line 1: --stages"},
        Damage{"stages out of order", 1,
               "{\"format\":\"tellumbo-lab part\",\"version\":1,\"run\":{\"stages\":[5,2],"
               "\"runs\":3,\"seed\":1,\"bots\":[\"greedy\",\"novice\"],\"layouts\":null},"
               "\"shard\":{\"index\":2,\"count\":3},\"attempts\":4}",
               "line 1: the stages are not in order"},
        Damage{"a layout that is none", 1,
               "{\"format\":\"tellumbo-lab part\",\"version\":1,\"run\":{\"stages\":[2,5],"
               "\"runs\":3,\"seed\":1,\"bots\":[\"greedy\",\"novice\"],\"layouts\":{\"path\":"
               "\"my.txt\",\"stages\":{\"5\":[\"0\",\"0\",\"0\",\"0\",\"0\",\"0\",\"0\",\"9\"]}}},"
               "\"shard\":{\"index\":2,\"count\":3},\"attempts\":4}",
               "line 1: the replaced layouts: line 1"},
        Damage{"another shard's attempt", 2,
               "{\"index\":0,\"plan\":{\"stage\":2,\"seed\":1,\"bot\":\"greedy\"},\"result\":"
               "{\"outcome\":\"clear\",\"score\":0,\"timeLeft\":0,\"stars\":0,\"frames\":0,"
               "\"moves\":0,\"reshuffles\":0,\"dirtyLeft\":0,\"timeGemsUnused\":0}}",
               "line 2: attempt 0 is not this shard's"},
        Damage{"an attempt twice", 3, "LINE2", "line 3: attempt"},
        Damage{"an attempt past the run", 2, "{\"index\":12,\"plan\":{},\"result\":{}}",
               "line 2: attempt 12 is not this shard's"},
        Damage{"the count wrong", 6, "{\"end\":3}", "line 6: the part ends with 4 of 4"},
        Damage{"cut off", 0, "", "line 6: cut off"}));

TEST_F(LabPartReadTest, ACutPartKeepsWhatReadsForGoingOn) {
    const std::string cut = m_text.substr(0, m_text.find(line(4)) + 10);
    const LabPart::Contents c = LabPart::parse(cut);
    EXPECT_EQ(c.error, "line 4: cut off");
    ASSERT_TRUE(c.header);
    EXPECT_EQ(c.entries.size(), 2u);
    EXPECT_EQ(c.goodBytes, m_text.find(line(4)));
}

} // namespace
