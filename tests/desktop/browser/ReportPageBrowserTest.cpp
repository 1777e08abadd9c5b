// The lab's report page in a real browser: headless Chromium opens it from a
// file, runs its script and hands back the document it built. Skipped, with
// the reason, where no Chromium is installed (tools/install-deps.sh puts one
// on the machines that run the suite).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/LabStats.hpp"
#include "desktop/lab/ReportPage.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;

std::string findChromium() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        for (const char* name : {"chromium", "chromium-browser"}) {
            const fs::path candidate = fs::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
    return {};
}

// Eighty stages by four bots, three attempts each: clear rates from 0 to 1
// across the stages, and some stages a bot never clears (no time left to
// draw).
LabStats syntheticRun() {
    const std::vector<std::string> bots = {"classic", "novice", "greedy", "planner"};
    std::vector<int> stages;
    std::vector<LabStats::Attempt> attempts;
    for (int stage = 1; stage <= 80; ++stage) {
        stages.push_back(stage);
        for (std::size_t b = 0; b < bots.size(); ++b)
            for (long seed = 1; seed <= 3; ++seed) {
                LabStats::Attempt a;
                a.plan = {stage, seed, bots[b]};
                const bool cleared =
                    (stage + static_cast<int>(seed) + static_cast<int>(b)) % 4 != 0 &&
                    !(b == 1 && stage % 10 == 0);
                a.result.outcome = cleared ? "clear" : "timeup";
                a.result.timeLeft = cleared ? 290 - 3 * stage + 5 * static_cast<int>(b) : 0;
                a.result.stars = cleared ? (a.result.timeLeft > 210   ? 3
                                            : a.result.timeLeft > 150 ? 2
                                                                      : 1)
                                         : 0;
                a.result.reshuffles = stage % 5;
                a.result.dirtyLeft = cleared ? 0 : 1 + stage % 3;
                attempts.push_back(a);
            }
    }
    return LabStats(stages, bots, attempts);
}

class ReportPageBrowserTest : public testing::Test {
protected:
    void SetUp() override {
        m_chromium = findChromium();
        if (m_chromium.empty())
            GTEST_SKIP() << "no chromium on PATH: the report page is not tried in a browser";
        const LabStats stats = syntheticRun();
        const LabReport report(stats, {3, 1, "", {}});
        std::string error;
        ASSERT_TRUE(report.write(m_dir.file("report"), error)) << error;
        m_page = m_dir.file("report/index.html");
    }

    // The document as the page's script left it, for the page at `file`
    // with `fragment` ("" or "#…").
    std::string dumpDom(const std::string& file, const std::string& fragment = "") {
        testsupport::ChildProcess::Options options;
        options.stdoutFile = m_dir.file("dom.html");
        // The browser is no sanitized program; it must not read our options.
        options.environment = {"ASAN_OPTIONS", "UBSAN_OPTIONS"};
        testsupport::ChildProcess chromium(
            {m_chromium, "--headless", "--no-sandbox", "--disable-gpu",
             "--user-data-dir=" + m_dir.file("profile"), "--no-first-run", "--dump-dom",
             "file://" + file + fragment},
            options);
        const int status = chromium.wait();
        EXPECT_EQ(status, 0) << "chromium failed";
        return testsupport::ChildProcess::readFile(options.stdoutFile);
    }

    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    // The stage numbers of the table's rows, top to bottom.
    static std::vector<int> stageColumn(const std::string& dom) {
        std::vector<int> stages;
        const std::regex cell(R"re(<td class="stage">(\d+)\*?</td>)re");
        for (auto it = std::sregex_iterator(dom.begin(), dom.end(), cell);
             it != std::sregex_iterator(); ++it)
            stages.push_back(std::stoi((*it)[1]));
        return stages;
    }

    testsupport::TempDir m_dir;
    std::string m_chromium;
    std::string m_page;
};

TEST_F(ReportPageBrowserTest, DrawsTheChartAndATableOfEightyStagesWithoutAScriptError) {
    const std::string dom = dumpDom(m_page);
    ASSERT_NE(dom.find("<body data-status=\"ok\">"), std::string::npos)
        << "the script did not finish: " << dom.substr(0, 2000);
    EXPECT_NE(dom.find("<pre id=\"errors\" hidden=\"\"></pre>"), std::string::npos)
        << "a script error was written into the page";
    for (const char* bot : {"classic", "novice", "greedy", "planner"})
        EXPECT_NE(dom.find(std::string("class=\"series\" data-bot=\"") + bot + "\""),
                  std::string::npos)
            << "no line for " << bot;
    EXPECT_EQ(count(dom, "class=\"threshold\""), 2u) << "the 2- and 3-star lines";
    EXPECT_NE(dom.find("data-threshold=\"twoStars\""), std::string::npos);
    EXPECT_NE(dom.find("Wilson score interval"), std::string::npos) << "the legend names it";
    const auto body = dom.find("<tbody id=\"stage-rows\">");
    ASSERT_NE(body, std::string::npos);
    const std::string rows = dom.substr(body, dom.find("</tbody>", body) - body);
    EXPECT_EQ(count(rows, "<tr>"), 80u);
    EXPECT_EQ(count(rows, "<svg"), 80u) << "each stage's layout drawn";
    const std::vector<int> stages = stageColumn(dom);
    ASSERT_EQ(stages.size(), 80u);
    EXPECT_EQ(stages.front(), 1);
    EXPECT_EQ(stages.back(), 80);
}

TEST_F(ReportPageBrowserTest, SortsByAColumnNamedInTheAddress) {
    const std::vector<int> down = stageColumn(dumpDom(m_page, "#sort=-stage"));
    ASSERT_EQ(down.size(), 80u);
    EXPECT_EQ(down.front(), 80);
    EXPECT_EQ(down.back(), 1);
    // Novice never clears every tenth stage: those come first, in stage
    // order among themselves.
    const std::vector<int> byRate = stageColumn(dumpDom(m_page, "#sort=clear:novice"));
    ASSERT_EQ(byRate.size(), 80u);
    EXPECT_EQ(std::vector<int>(byRate.begin(), byRate.begin() + 8),
              (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}));
}

// The check above would see a failing script: a page whose data lacks its
// stages reports the error it runs into.
TEST_F(ReportPageBrowserTest, AScriptErrorShowsInThePage) {
    nlohmann::ordered_json broken = {{"run", {{"bots", {"classic"}}, {"runs", 1}, {"seed", 1}}}};
    const std::string file = m_dir.file("broken.html");
    std::ofstream(file) << ReportPage::html(broken);
    const std::string dom = dumpDom(file);
    EXPECT_NE(dom.find("data-status=\"error\""), std::string::npos) << dom.substr(0, 2000);
    EXPECT_NE(dom.find("script error:"), std::string::npos);
}

} // namespace
