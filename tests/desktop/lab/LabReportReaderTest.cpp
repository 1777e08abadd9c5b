// A lab report read back for a comparison: what the lab writes reads whole,
// and a damaged report is refused naming what is wrong.
#include <gtest/gtest.h>

#include <functional>

#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/LabReportReader.hpp"
#include "desktop/lab/LabStats.hpp"

namespace {

// Sets only the plan and the outcome. The other figures of the result keep their defaults, which
// is enough here because the tests check counts of outcomes and no scores or times.
LabStats::Attempt attempt(int stage, long seed, const std::string& bot, const char* outcome) {
    LabStats::Attempt a;
    a.plan = {stage, seed, bot};
    a.result.outcome = outcome;
    return a;
}

// Two stages, two bots and the seeds 1 and 2 make eight attempts. The mix is chosen so that the
// counts differ between cells: on stage 2 the novice has one clear and one attempt without a
// result, on stage 9 the planner clears both. The damage table below relies on these numbers.
nlohmann::ordered_json written() {
    const LabStats stats({2, 9}, {"novice", "planner"},
                         {attempt(2, 1, "novice", "clear"), attempt(2, 2, "novice", "none"),
                          attempt(2, 1, "planner", "timeup"), attempt(2, 2, "planner", "clear"),
                          attempt(9, 1, "novice", "timeup"), attempt(9, 2, "novice", "timeup"),
                          attempt(9, 1, "planner", "clear"), attempt(9, 2, "planner", "clear")});
    return LabReport(stats, {2, 1, "mine.txt", {9}}).json();
}

TEST(LabReportReaderTest, ReadsWhatTheLabWrites) {
    const auto parsed = LabReportReader::parse(written().dump());
    // Fatal on purpose: the next line dereferences the report, which is empty when parsing fails.
    ASSERT_TRUE(parsed.report) << parsed.error;
    const LabReportReader::Report& r = *parsed.report;
    EXPECT_EQ(r.runs, 2);
    EXPECT_EQ(r.layouts, "mine.txt");
    EXPECT_EQ(r.bots, (std::vector<std::string>{"novice", "planner"}));
    ASSERT_EQ(r.stages.size(), 2u);
    EXPECT_EQ(r.stages[0].stage, 2);
    EXPECT_FALSE(r.stages[0].replaced);
    EXPECT_TRUE(r.stages[1].replaced);
    EXPECT_EQ(r.stages[0].layout.size(), 8u);
    // Cells follow the order of the run's bots, so index 0 is the novice and index 1 the planner.
    const LabReportReader::Cell& novice2 = r.stages[0].cells[0];
    EXPECT_EQ(novice2.attempts, 2);
    EXPECT_EQ(novice2.clears, 1);
    EXPECT_EQ(novice2.finished, 1) << "the unfinished attempt is no result";
    EXPECT_EQ(r.stages[1].cells[1].clears, 2);
}

// One way to spoil a good report: `apply` edits the JSON in place, and `mentions` is a piece of
// text the error must contain.
struct Damage {
    const char* reason;
    std::function<void(nlohmann::ordered_json&)> apply;
    const char* mentions;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Damage. A failing case then shows its reason.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.reason;
}

class LabReportReaderDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(LabReportReaderDamageTest, IsRefusedNamingWhatIsWrong) {
    const Damage& d = GetParam();
    // Each case spoils a fresh report, so the refusal can only come from its own edit.
    nlohmann::ordered_json report = written();
    d.apply(report);
    const auto parsed = LabReportReader::parse(report.dump());
    EXPECT_FALSE(parsed.report);
    EXPECT_NE(parsed.error.find(d.mentions), std::string::npos) << parsed.error;
}

using J = nlohmann::ordered_json;

// Index 1 means the planner in the list of bots and stage 9 in the list of stages. Several values
// are wrong only beside others: stage 1 is a valid number but follows stage 2, and 2 unfinished
// attempts would fit into 2 attempts if the novice had not also cleared one, 1 + 2 = 3.
INSTANTIATE_TEST_SUITE_P(
    Table, LabReportReaderDamageTest,
    testing::Values(
        Damage{"no run", [](J& j) { j.erase("run"); }, "no \"run\""},
        Damage{"a bot that is no name", [](J& j) { j["run"]["bots"][1] = "<b>"; }, "no bot's name"},
        Damage{"a bot twice", [](J& j) { j["run"]["bots"][1] = "novice"; }, "named twice"},
        Damage{"a stage out of range", [](J& j) { j["stages"][1]["stage"] = 81; },
               "\"stage\" is out of range"},
        Damage{"stages out of order", [](J& j) { j["stages"][1]["stage"] = 1; },
               "stage 1: out of order"},
        Damage{"a short layout row", [](J& j) { j["stages"][0]["layout"][2] = "0000"; },
               "stage 2: a layout row"},
        Damage{"a bot's figures missing", [](J& j) { j["stages"][1]["bots"].erase("planner"); },
               "stage 9: no figures of the bot 'planner'"},
        Damage{"more clears than attempts",
               [](J& j) { j["stages"][0]["bots"]["planner"]["clears"] = 3; },
               "stage 2, planner: \"clears\" is out of range"},
        Damage{"clears and unfinished beyond the attempts",
               [](J& j) { j["stages"][0]["bots"]["novice"]["unfinished"] = 2; },
               "\"unfinished\" is out of range"},
        Damage{"a count as text", [](J& j) { j["stages"][0]["bots"]["novice"]["attempts"] = "2"; },
               "\"attempts\" is not a whole number"},
        Damage{"a count as a fraction",
               [](J& j) { j["stages"][0]["bots"]["novice"]["attempts"] = 2.5; },
               "not a whole number"},
        Damage{"a negative count", [](J& j) { j["stages"][0]["bots"]["novice"]["attempts"] = -1; },
               "out of range"}));

TEST(LabReportReaderTest, TextThatIsNoReportIsRefused) {
    // The first two texts do not parse at all. The other three are valid JSON of the wrong shape,
    // so they get past the JSON parser and must fail on structure.
    for (const char* text : {"", "{", "[1, 2]", "{\"run\": 3}", "null"}) {
        const auto parsed = LabReportReader::parse(text);
        EXPECT_FALSE(parsed.report) << text;
        EXPECT_FALSE(parsed.error.empty()) << text;
    }
    std::string cut = written().dump();
    // Half of the text leaves the outer brace open, so it can't parse.
    cut.resize(cut.size() / 2);
    EXPECT_EQ(LabReportReader::parse(cut).error, "not JSON");
}

} // namespace
