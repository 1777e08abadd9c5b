// The level lab as a program: its attempts are the runner's, attempt for
// attempt; its files do not depend on how many workers play; bad usage and
// bad layouts exit 2 naming what is wrong.
#include <gtest/gtest.h>

#include <bitset>
#include <fstream>
#include <map>
#include <set>

#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/LabStats.hpp"
#include "tests/desktop/RunnerProcess.hpp"

namespace {

using runner_test::Outcome;
using runner_test::readFile;
namespace fs = std::filesystem;

// Runs the lab's own program in the fixture's temporary directory and reads the CSV files it
// writes. The fixtures for bad usage and for comparisons build on this one.
class LabProcessTest : public runner_test::RunnerProcessFixture {
protected:
    // The lab with `args`, standard output and error captured.
    Outcome lab(const std::vector<std::string>& args) {
        // The path of the program comes from a macro that the build has to define as a string.
        std::vector<std::string> argv{TELLUMBO_LAB_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::ChildProcess::run(argv, "", m_dir);
    }

    // Gives one map per row, keyed by the names in the first line, so the tests don't depend on
    // the order of columns. Cells are split at plain commas with no regard for quotes. An empty
    // cell in the middle is kept as an empty string, but a comma at the very end of a line adds no
    // cell.
    static std::vector<std::map<std::string, std::string>> csv(const std::string& text) {
        std::vector<std::map<std::string, std::string>> rows;
        std::istringstream in(text);
        std::string line;
        std::vector<std::string> names;
        auto split = [](const std::string& l) {
            std::vector<std::string> cells;
            std::stringstream s(l);
            for (std::string cell; std::getline(s, cell, ',');)
                cells.push_back(cell);
            return cells;
        };
        if (std::getline(in, line))
            names = split(line);
        while (std::getline(in, line)) {
            const auto cells = split(line);
            std::map<std::string, std::string> row;
            // A row shorter than the header simply lacks the last names, and at() in a test then
            // throws instead of comparing against a made-up value.
            for (std::size_t k = 0; k < names.size() && k < cells.size(); ++k)
                row[names[k]] = cells[k];
            rows.push_back(row);
        }
        return rows;
    }
};

// A sample: two quick stages by every bot with two seeds, and one attempt
// the novice loses on the clock (a time-up plays all 300 seconds, so only
// one), each against a runner process of its own.
TEST_F(LabProcessTest, AttemptsAreTheRunnersAttemptForAttempt) {
    std::vector<std::map<std::string, std::string>> rows;
    const std::vector<std::vector<std::string>> samples = {
        {"--stages", "1,3", "--runs", "2", "--seed", "4"},
        {"--stages", "47", "--runs", "1", "--seed", "4", "--bot", "novice"}};
    for (const auto& sample : samples) {
        // The count of rows so far names the directory: report0 for the first sample, then
        // report16 once its 16 attempts are in. The two reports thus don't overwrite each other.
        const fs::path out = m_dir / ("report" + std::to_string(rows.size()));
        std::vector<std::string> args = sample;
        args.insert(args.end(), {"--jobs", "2", "--out", out.string(), "--quiet"});
        const Outcome l = lab(args);
        ASSERT_EQ(l.status, 0) << l.err;
        for (const auto& row : csv(readFile(out / "attempts.csv")))
            rows.push_back(row);
    }
    // Two stages, two seeds and four bots make 16 attempts, and the novice's single one makes 17.
    // Without this count a short attempts.csv would just mean fewer comparisons.
    ASSERT_EQ(rows.size(), 2u * 2 * 4 + 1);
    std::set<std::string> bots, outcomes;
    for (const auto& row : rows) {
        SCOPED_TRACE("stage " + row.at("stage") + ", seed " + row.at("seed") + ", bot " +
                     row.at("bot"));
        bots.insert(row.at("bot"));
        outcomes.insert(row.at("outcome"));
        // The data directory is emptied before each attempt, so that nothing a previous runner
        // left there can affect the next.
        fs::remove_all(m_dir / "data");
        fs::create_directories(m_dir / "data");
        // The runner gets the stage, seed and bot of the lab's row and plays that attempt alone.
        // The trace goes to standard output, from where it is read as one JSON event per line.
        const Outcome r = run({"--headless", "--start", "game", "--stage", row.at("stage"),
                               "--seed", row.at("seed"), "--epoch", "0", "--autoplay", "--bot",
                               row.at("bot"), "--exit-on-result", "--trace", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto events = lines(r.out);
        // Stays empty until a result event turns up, which lets the check below tell a missing
        // result from a wrong one. If there were several, the last would count.
        std::optional<nlohmann::json> result;
        for (const auto& e : events)
            if (e["event"] == "result")
                result = e;
        ASSERT_TRUE(result) << "the runner's attempt ended without a result";
        EXPECT_EQ(row.at("outcome"), (*result)["outcome"].get<std::string>());
        EXPECT_EQ(std::stoi(row.at("score")), (*result)["score"].get<int>());
        EXPECT_EQ(std::stoi(row.at("timeLeft")), (*result)["timeLeft"].get<int>());
        EXPECT_EQ(std::stoi(row.at("stars")), (*result)["stars"].get<int>());
        // The frame count is taken from the last event of the trace, not from the result event.
        EXPECT_EQ(std::stoull(row.at("frames")), events.back()["frames"].get<std::uint64_t>());
        // dirtyCells is a 64-bit mask written in hexadecimal, one bit per cell. The number of bits
        // set must equal dirtyLeft, so the two columns check each other.
        EXPECT_EQ(std::bitset<64>(std::stoull(row.at("dirtyCells"), nullptr, 16)).count(),
                  std::stoul(row.at("dirtyLeft")))
            << "a cell for each panel left";
    }
    // Guards the sample itself: were the novice to clear stage 47 one day, the comparison would
    // still pass but no longer cover a time-up.
    EXPECT_EQ(bots.size(), 4u);
    EXPECT_EQ(outcomes, (std::set<std::string>{"clear", "timeup"})) << "both endings sampled";
}

// Sixteen attempts are played by one worker and then by three. Three workers may finish them in
// another order, and the files must still come out the same byte for byte.
TEST_F(LabProcessTest, FilesDoNotDependOnTheNumberOfWorkers) {
    std::map<int, std::map<std::string, std::string>> files;
    for (const int jobs : {1, 3}) {
        const fs::path out = m_dir / ("jobs" + std::to_string(jobs));
        const Outcome l = lab({"--stages", "1-2", "--runs", "2", "--jobs", std::to_string(jobs),
                               "--out", out.string(), "--quiet"});
        ASSERT_EQ(l.status, 0) << l.err;
        for (const char* name : {"attempts.csv", "stages.csv", "report.json", "index.html"})
            files[jobs][name] = readFile(out / name);
    }
    // Two empty texts would be equal as well, so each file is first checked to hold something.
    for (const auto& [name, text] : files[1]) {
        EXPECT_FALSE(text.empty()) << name;
        EXPECT_EQ(text, files[3][name]) << name << " differs between 1 and 3 workers";
    }
}

TEST_F(LabProcessTest, LayoutsReplaceAStageForTheRun) {
    // The file shows what the format allows: a comment line, a stage named in words, and its eight
    // rows spread over two lines. The single 1 is the last cell of row 8, which the report gives
    // back as layout[7].
    std::ofstream(m_dir / "layouts.txt") << "# stage 2 without anything to clean but one panel\n"
                                            "Stage 2: 00000000 00000000 00000000 00000000\n"
                                            "         00000000 00000000 00000000 00000001\n";
    const fs::path out = m_dir / "report";
    const Outcome l = lab({"--stages", "2", "--runs", "1", "--bot", "greedy", "--layouts",
                           (m_dir / "layouts.txt").string(), "--out", out.string(), "--quiet"});
    ASSERT_EQ(l.status, 0) << l.err;
    const auto report = nlohmann::json::parse(readFile(out / "report.json"));
    EXPECT_EQ(report["stages"][0]["replaced"], true);
    EXPECT_EQ(report["stages"][0]["layout"][7], "00000001");
    EXPECT_EQ(report["attempts"][0]["outcome"], "clear");
    // The clock starts at 300 seconds, so the attempt may take at most about 30. On the stage's
    // usual layout a clear alone would not show that the replacement was really played.
    EXPECT_GE(report["attempts"][0]["timeLeft"].get<int>(), 270) << "one panel is quickly cleaned";
}

TEST_F(LabProcessTest, ProgressGoesToStandardErrorUnlessQuiet) {
    // One attempt by one worker makes the progress text predictable: 1/1, then a summary line for
    // the bot. Standard output stays empty even when the lab is not quiet.
    const Outcome loud = lab({"--stages", "1", "--runs", "1", "--bot", "classic", "--jobs", "1",
                              "--out", (m_dir / "a").string()});
    ASSERT_EQ(loud.status, 0) << loud.err;
    EXPECT_NE(loud.err.find("1/1 attempts"), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("classic: 1 of 1 cleared"), std::string::npos) << loud.err;
    EXPECT_EQ(loud.out, "");
    const Outcome quiet = lab({"--stages", "1", "--runs", "1", "--bot", "classic", "--jobs", "1",
                               "--out", (m_dir / "b").string(), "--quiet"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// One command line the lab must refuse before it plays anything.
struct BadUsage {
    std::vector<std::string> args;
    std::string layouts; // written to layouts.txt when not empty
    std::string mentions;
    const char* reason;
};

void PrintTo(const BadUsage& c, std::ostream* os) {
    *os << c.reason;
}

// Takes its parameter through WithParamInterface, since LabProcessTest already descends from
// GoogleTest's test class.
class LabBadUsageProcessTest : public LabProcessTest,
                               public testing::WithParamInterface<BadUsage> {};

TEST_P(LabBadUsageProcessTest, ExitsTwoNamingIt) {
    const BadUsage& c = GetParam();
    SCOPED_TRACE(c.reason);
    std::vector<std::string> args = c.args;
    // The temporary directory exists only once the test runs, so the table writes LAYOUTS and the
    // real path is filled in here.
    for (auto& a : args)
        if (a == "LAYOUTS")
            a = (m_dir / "layouts.txt").string();
    // With no text the file is not created at all, and that is how the case of a file that cannot
    // be read comes about.
    if (!c.layouts.empty())
        std::ofstream(m_dir / "layouts.txt") << c.layouts;
    // An output directory is given in all cases, so that the check for attempts.csv below looks
    // where the lab would have written it.
    args.insert(args.end(), {"--out", (m_dir / "out").string()});
    const Outcome l = lab(args);
    // Status 2 sets bad usage apart from success and from a crash. The missing attempts.csv shows
    // that the refusal came before any play.
    EXPECT_EQ(l.status, 2) << l.err;
    EXPECT_NE(l.err.find(c.mentions), std::string::npos) << l.err;
    EXPECT_FALSE(fs::exists(m_dir / "out" / "attempts.csv")) << "nothing played";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LabBadUsageProcessTest,
    testing::Values(BadUsage{{"--jobs", "0"}, "", "--jobs: must be 1", "no worker"},
                    BadUsage{{"--bot", "expert"}, "", "--bot: unknown bot 'expert'", "no such bot"},
                    BadUsage{{"--stages", "80-81"}, "", "--stages", "past the last stage"},
                    BadUsage{
                        {"--layouts", "LAYOUTS"}, "", "--layouts: cannot read", "no such file"},
                    BadUsage{{"--layouts", "LAYOUTS"},
                             "5 00000000 00000000 00000000 00000000\n"
                             "  00000000 00000000 00000000 0000000x\n",
                             "layouts.txt: line 2: row 8 of stage 5",
                             "a bad row, named by its line"}));

} // namespace

namespace {

// A board with nothing to play (a moai on every cell but two rocks in the
// corners) never comes to a result: the attempt is unfinished, written as
// such, and has no rate. Its panels left are every cell but the rocks: bit 0
// the top left, bit 63 the bottom right.
TEST_F(LabProcessTest, AnAttemptWithoutAResultIsUnfinishedNotAFailure) {
    std::ofstream(m_dir / "layouts.txt") << "5 34444444 44444444 44444444 44444444\n"
                                            "  44444444 44444444 44444444 44444443\n";
    const fs::path out = m_dir / "report";
    const Outcome l = lab({"--stages", "5", "--runs", "1", "--bot", "classic", "--layouts",
                           (m_dir / "layouts.txt").string(), "--out", out.string()});
    // An attempt without a result is no error of the lab's, so the status is still 0. The run is
    // not quiet here because the summary on standard error is checked next.
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.err.find("no stage came to a result, 1 unfinished"), std::string::npos) << l.err;
    const auto attempts = csv(readFile(out / "attempts.csv"));
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].at("outcome"), "none");
    // 64 cells less the two rocks leave 62. In the mask, bits 0 and 63 are clear and the 62
    // between them are set, which is 7ffffffffffffffe.
    EXPECT_EQ(attempts[0].at("dirtyLeft"), "62");
    EXPECT_EQ(attempts[0].at("dirtyCells"), "7ffffffffffffffe");
    const auto stages = csv(readFile(out / "stages.csv"));
    ASSERT_EQ(stages.size(), 1u);
    // With no finished attempt the rate would be 0 divided by 0. The field is left empty, so that
    // the stage doesn't look like one the bot lost.
    EXPECT_EQ(stages[0].at("clearRate"), "") << "no rate rather than 0";
    EXPECT_EQ(stages[0].at("unfinished"), "1");
}

// Makes its reports directly through LabStats and LabReport instead of playing, so the clear
// counts are exact and the tests are quick.
class LabCompareProcessTest : public LabProcessTest {
protected:
    // A report of stages 1 … `last` by `bot`, `clears` of two attempts each.
    void writeReport(const std::string& name, int last, const std::string& bot, int clears) {
        std::vector<int> stages;
        std::vector<LabStats::Attempt> attempts;
        for (int stage = 1; stage <= last; ++stage) {
            stages.push_back(stage);
            for (int seed = 1; seed <= 2; ++seed) {
                LabStats::Attempt a;
                a.plan = {stage, seed, bot};
                // Seeds are 1 and 2, so clears = 0 gives two time-ups, 1 gives a clear and a
                // time-up, and 2 gives two clears.
                a.result.outcome = seed <= clears ? "clear" : "timeup";
                attempts.push_back(a);
            }
        }
        const LabStats stats(stages, {bot}, attempts);
        std::string error;
        // The run is described as two attempts from seed 1, in step with the plans made above.
        ASSERT_TRUE(LabReport(stats, {2, 1, "", {}}).write((m_dir / name).string(), error))
            << error;
    }
};

TEST_F(LabCompareProcessTest, WritesThePageAndTheCsvAndNamesWhatIsLeftOut) {
    // Both reports have stages 1 and 2, and A alone has stage 3. Greedy clears nothing in A and
    // everything in B, the largest change there can be.
    writeReport("a", 3, "greedy", 0);
    writeReport("b", 2, "greedy", 2);
    const fs::path out = m_dir / "compare";
    // A is named by its directory and B by its report.json. The command takes either form.
    const Outcome l = lab({"compare", (m_dir / "a").string(),
                           (m_dir / "b" / "report.json").string(), "--out", out.string()});
    ASSERT_EQ(l.status, 0) << l.err;
    // A stage that just one report has is named on standard error and does not make the command
    // fail.
    EXPECT_NE(l.err.find("not compared: stages only in A: 3"), std::string::npos) << l.err;
    const auto rows = csv(readFile(out / "compare.csv"));
    ASSERT_EQ(rows.size(), 2u);
    // 2 of 2 less 0 of 2 is 1.0000, and even so few attempts are enough for a mark at this
    // extreme.
    EXPECT_EQ(rows[0].at("change"), "1.0000");
    EXPECT_EQ(rows[0].at("marked"), "yes") << "0 of 2 to 2 of 2";
    EXPECT_NE(readFile(out / "index.html").find("compare-data"), std::string::npos);
}

// A comparison written again replaces the page and the CSV together and
// leaves what else the folder holds.
TEST_F(LabCompareProcessTest, AComparisonWrittenAgainReplacesItsFilesAndKeepsTheOthers) {
    writeReport("a", 2, "greedy", 0);
    writeReport("b", 2, "greedy", 2);
    const fs::path out = m_dir / "compare";
    // The folder is there before the comparison, with a file of the user's and an old compare.csv
    // that must not survive.
    fs::create_directories(out);
    std::ofstream(out / "notes.txt") << "mine";
    std::ofstream(out / "compare.csv") << "stale";
    const Outcome l = lab({"compare", (m_dir / "a").string(), (m_dir / "b").string(), "--out",
                           out.string(), "--quiet"});
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(readFile(out / "notes.txt"), "mine");
    // The stale text would read as a header without rows, so two rows prove that the file was
    // replaced.
    EXPECT_EQ(csv(readFile(out / "compare.csv")).size(), 2u);
    EXPECT_NE(readFile(out / "index.html").find("compare-data"), std::string::npos);
    // The new files are prepared under this name next to the output folder, so a finished run must
    // not leave it behind.
    EXPECT_FALSE(fs::exists(m_dir / ".compare.lab-new")) << "nothing is left aside";
}

// One comparison the lab must refuse, with the text its error has to contain.
struct BadCompare {
    std::vector<std::string> args; // A and B stand for the reports' directories
    std::string damage;            // written over A's report.json when not empty
    std::string mentions;
    const char* reason;
};

void PrintTo(const BadCompare& c, std::ostream* os) {
    *os << c.reason;
}

class LabBadCompareProcessTest : public LabCompareProcessTest,
                                 public testing::WithParamInterface<BadCompare> {};

TEST_P(LabBadCompareProcessTest, ExitsTwoNamingIt) {
    const BadCompare& c = GetParam();
    SCOPED_TRACE(c.reason);
    // Three good reports are written for all cases, so that a refusal comes from the arguments or
    // from the damage. The one called other covers the same two stages by a different bot, which
    // leaves it nothing in common with a.
    writeReport("a", 2, "classic", 1);
    writeReport("b", 2, "classic", 2);
    writeReport("other", 2, "planner", 2);
    // Opening the file for writing empties it first, so the damage replaces the whole report.
    if (!c.damage.empty())
        std::ofstream(m_dir / "a" / "report.json") << c.damage;
    // The word compare has to come first: it picks the comparison instead of a run.
    std::vector<std::string> args = {"compare"};
    // Capital names become paths in the temporary directory, known only now. MISSING turns into x,
    // which no report is written to, and other arguments such as --frobnicate pass through
    // unchanged.
    for (const std::string& a : c.args)
        args.push_back(a == "A" || a == "B" || a == "OTHER" || a == "MISSING"
                           ? (m_dir / (a == "A"       ? "a"
                                       : a == "B"     ? "b"
                                       : a == "OTHER" ? "other"
                                                      : "x"))
                                 .string()
                           : a);
    args.insert(args.end(), {"--out", (m_dir / "out").string()});
    const Outcome l = lab(args);
    EXPECT_EQ(l.status, 2) << l.err;
    EXPECT_NE(l.err.find(c.mentions), std::string::npos) << l.err;
    // The page must be missing after any refusal, including those found only once A's report has
    // been read.
    EXPECT_FALSE(fs::exists(m_dir / "out" / "index.html")) << "nothing written";
}

// The damaged reports fail at different depths. The first breaks off in the middle and is no JSON
// at all. The second parses well but claims 3 clears in 2 attempts, so the values must be checked
// too, and the message names stage, bot and member. In the last case both reports are good and
// share stages 1 and 2, but no bot, so there is no row to compare; the message lists the bots on
// each side.
INSTANTIATE_TEST_SUITE_P(
    Table, LabBadCompareProcessTest,
    testing::Values(
        BadCompare{{"A"}, "", "expected two reports", "one report"},
        BadCompare{{"A", "B", "--frobnicate"}, "", "unknown option '--frobnicate'", "a bad option"},
        BadCompare{{"A", "MISSING"}, "", "cannot read", "no such report"},
        BadCompare{{"A", "B"}, "{\"run\": {\"runs\": 2", "report.json: not JSON", "cut short"},
        BadCompare{
            {"A", "B"},
            "{\"run\": {\"runs\": 2, \"seed\": 1, \"bots\": [\"classic\"]}, \"stages\": "
            "[{\"stage\": 1, \"layout\": [\"00000000\", \"00000000\", \"00000000\", "
            "\"00000000\", \"00000000\", \"00000000\", \"00000000\", \"00000000\"], "
            "\"bots\": {\"classic\": {\"attempts\": 2, \"clears\": 3, \"unfinished\": 0}}}]}",
            "stage 1, classic: \"clears\" is out of range",
            "more clears than attempts"},
        BadCompare{{"A", "OTHER"},
                   "",
                   "share no stage played by the same bot (bots only in A: "
                   "classic; bots only in B: planner)",
                   "different bots"}));

} // namespace
