// The lab's report page in a real browser: headless Chromium opens it from a
// file, runs its script and hands back the document it built. Skipped, with
// the reason, where no Chromium is installed (tools/install-deps.sh puts one
// on the machines that run the suite).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/lab/ComparePage.hpp"
#include "desktop/lab/LabComparison.hpp"
#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/LabReportReader.hpp"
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
// draw): the novice every tenth stage, unless `novice10` has it clear stage
// 10 every time. The planner's attempts at stage 33 all end without a result; a
// time-up leaves the panels of the fourth row from the top, 1 + stage % 3 of
// them.
LabStats syntheticRun(bool novice10 = false) {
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
                    (novice10 && b == 1 && stage == 10) ||
                    ((stage + static_cast<int>(seed) + static_cast<int>(b)) % 4 != 0 &&
                     !(b == 1 && stage % 10 == 0));
                a.result.outcome = b == 3 && stage == 33 ? "none" : cleared ? "clear" : "timeup";
                a.result.timeLeft = cleared ? 290 - 3 * stage + 5 * static_cast<int>(b) : 0;
                a.result.stars = cleared ? (a.result.timeLeft > 210   ? 3
                                            : a.result.timeLeft > 150 ? 2
                                                                      : 1)
                                         : 0;
                a.result.reshuffles = stage % 5;
                a.result.dirtyLeft = cleared ? 0 : 1 + stage % 3;
                a.result.dirtyCells = ((std::uint64_t{1} << a.result.dirtyLeft) - 1) << 26;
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
    // with `fragment` ("" or "#…"), in a window `width` pixels wide (500 at
    // least).
    std::string dumpDom(const std::string& file, const std::string& fragment = "",
                        int width = 1400) {
        testsupport::ChildProcess::Options options;
        options.stdoutFile = m_dir.file("dom.html");
        // The browser is no sanitized program; it must not read our options.
        options.environment = {"ASAN_OPTIONS", "UBSAN_OPTIONS"};
        testsupport::ChildProcess chromium(
            {m_chromium, "--headless", "--no-sandbox", "--disable-gpu",
             "--user-data-dir=" + m_dir.file("profile"), "--no-first-run",
             "--window-size=" + std::to_string(width) + ",1000", "--hide-scrollbars",
             // The probe's frame reads the page it shows.
             "--allow-file-access-from-files", "--dump-dom", "file://" + file + fragment},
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

    // What a person sees of the page at `file`, `width` pixels wide, as the
    // script `kProbe` measures it after the page has drawn. Headless Chromium
    // keeps its window 500 pixels wide at least: the page is shown in a frame
    // of that width instead, as a phone's screen would show it.
    nlohmann::json probe(const std::string& file, int width) {
        const std::string wrapper = m_dir.file("probe.html");
        std::ofstream(wrapper, std::ios::binary)
            << "<!DOCTYPE html><html><head><style>body { margin: 0; } iframe { border: 0; width: "
            << width << "px; height: 1000px; }</style></head><body>"
            << "<iframe id=\"page\" src=\"file://" << file << "\"></iframe><script>"
            << "document.getElementById('page').addEventListener('load', function () {" << kProbe
            << "});</script></body></html>";
        const std::string dom = dumpDom(wrapper);
        const std::string open = "<pre id=\"probe\">";
        const auto at = dom.find(open);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the probe did not run: " << dom.substr(0, 2000);
            return {};
        }
        std::string text = dom.substr(at + open.size(), dom.find("</pre>", at) - at - open.size());
        for (const auto& [escaped, plain] :
             {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}})
            for (auto k = text.find(escaped); k != std::string::npos; k = text.find(escaped, k))
                text.replace(k, std::string(escaped).size(), plain);
        const nlohmann::json seen = nlohmann::json::parse(text);
        EXPECT_EQ(seen["status"], "ok") << "the page did not draw";
        return seen;
    }

    // Everything wider than the window outside the scrolling boxes; the
    // stage labels of each chart and whether any two overlap; where the
    // table's heading and stage column stand once the table has scrolled.
    static constexpr const char* kProbe = R"js(
var frame = this;
(function (document) {
  var out = { cut: [], charts: [], status: document.body.getAttribute("data-status") };
  var width = document.documentElement.clientWidth;
  out.width = width;
  out.pageWidth = document.documentElement.scrollWidth;
  document.querySelectorAll("body *").forEach(function (e) {
    var inBox = e.parentElement && e.parentElement.closest("#table-wrap, .scroll");
    if (inBox || (e.parentElement && e.parentElement.closest("svg"))) return;
    var r = e.getBoundingClientRect();
    if (r.width > 0 && (r.right > width + 0.5 || r.left < -0.5))
      out.cut.push(e.tagName + (e.id ? "#" + e.id : "") + " " + r.left + "-" + r.right);
  });
  document.querySelectorAll("svg.chart").forEach(function (svg) {
    var boxes = [];
    svg.querySelectorAll("text.stage-label").forEach(function (t) { boxes.push(t.getBoundingClientRect()); });
    var overlaps = 0;
    for (var k = 1; k < boxes.length; ++k)
      if (Math.abs(boxes[k].top - boxes[k - 1].top) < 1 && boxes[k].left < boxes[k - 1].right) ++overlaps;
    out.charts.push({ bot: svg.getAttribute("data-bot"), labels: boxes.length, overlaps: overlaps,
      height: boxes.length ? boxes[0].height : 0 });
  });
  var wrap = document.getElementById("table-wrap");
  wrap.scrollTop = 600;
  wrap.scrollLeft = 400;
  var w = wrap.getBoundingClientRect();
  var inner = { top: w.top + wrap.clientTop, left: w.left + wrap.clientLeft };
  var row = null;
  wrap.querySelectorAll("tbody tr").forEach(function (tr) {
    if (!row && tr.getBoundingClientRect().top > inner.top + 80) row = tr;
  });
  out.scrolled = { top: wrap.scrollTop, left: wrap.scrollLeft };
  out.headerTop = wrap.querySelector("thead th:nth-child(3)").getBoundingClientRect().top - inner.top;
  out.stageLeft = row.querySelector("td.stage").getBoundingClientRect().left - inner.left;
  var pre = frame.ownerDocument.createElement("pre");
  pre.id = "probe";
  pre.textContent = JSON.stringify(out);
  frame.ownerDocument.body.appendChild(pre);
})(frame.contentDocument);
)js";

    testsupport::TempDir m_dir;
    std::string m_chromium;
    std::string m_page;
};

TEST_F(ReportPageBrowserTest, DrawsACurvePerBotAndATableOfEightyStagesWithoutAScriptError) {
    const std::string dom = dumpDom(m_page);
    ASSERT_NE(dom.find("<body data-status=\"ok\">"), std::string::npos)
        << "the script did not finish: " << dom.substr(0, 2000);
    EXPECT_NE(dom.find("<pre id=\"errors\" hidden=\"\"></pre>"), std::string::npos)
        << "a script error was written into the page";
    for (const char* bot : {"classic", "novice", "greedy", "planner"})
        EXPECT_NE(dom.find(std::string("class=\"chart curve\" data-bot=\"") + bot + "\""),
                  std::string::npos)
            << "no curve for " << bot;
    EXPECT_EQ(count(dom, "data-threshold=\"twoStars\""), 4u) << "a 2-star line in each chart";
    EXPECT_EQ(count(dom, "data-threshold=\"threeStars\""), 4u);
    EXPECT_NE(dom.find("Wilson score interval"), std::string::npos) << "the legend names it";
    EXPECT_NE(dom.find("Newcombe"), std::string::npos) << "and what marks a stage";
    // The novice never clears every tenth stage, where its neighbours mostly
    // clear: marked, in the chart and in words; all eight tie as weakest.
    EXPECT_NE(dom.find("class=\"flag harder\" data-stage=\"10\""), std::string::npos);
    EXPECT_NE(dom.find("harder than their neighbours: 10, 20, 30, 40, 50, 60, 70, 80<"),
              std::string::npos);
    EXPECT_NE(dom.find("<td class=\"weakest\">10, 20, 30, 40, 50, 60, 70, 80 (0 %, 8 tied)</td>"),
              std::string::npos);
    // The planner's stage 33: unfinished, marked, no rate.
    EXPECT_NE(dom.find("unfinished attempts on 33<"), std::string::npos);
    EXPECT_EQ(count(dom, "class=\"unfinished-mark\""), 1u);
    // The table shows the classic bot: the layouts with the panels left at
    // its time-ups, and the attempt to watch.
    EXPECT_GT(count(dom, "class=\"heat\""), 100u);
    EXPECT_NE(dom.find("tellumbo --start game --stage 10 --seed 2 --epoch 0 --autoplay --bot "
                       "classic --data-dir \"$(mktemp -d)\""),
              std::string::npos)
        << "stage 10: the classic bot's one time-up";
    const std::string planner = dumpDom(m_page, "#bot=planner");
    EXPECT_NE(planner.find("title=\"0 of 0 with a result\">no rate </td>"), std::string::npos);
    EXPECT_NE(planner.find("<td class=\"unfinished\">3 ?</td>"), std::string::npos);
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

TEST_F(ReportPageBrowserTest, NothingIsCutOffOnADesktopOrAPhone) {
    for (const int width : {1400, 390}) {
        SCOPED_TRACE(std::to_string(width) + " px");
        const nlohmann::json seen = probe(m_page, width);
        ASSERT_TRUE(seen.is_object());
        EXPECT_EQ(seen["width"], width);
        EXPECT_EQ(seen["cut"], nlohmann::json::array()) << "outside the scrolling boxes";
        EXPECT_LE(seen["pageWidth"].get<int>(), width);
        ASSERT_EQ(seen["charts"].size(), 4u);
        for (const auto& chart : seen["charts"]) {
            EXPECT_EQ(chart["labels"], 80) << chart["bot"] << ": every stage labelled";
            EXPECT_EQ(chart["overlaps"], 0) << chart["bot"];
            EXPECT_GE(chart["height"].get<double>(), 10) << "labels still readable";
        }
        // Scrolled down and right, the heading and the stage numbers stay.
        EXPECT_GT(seen["scrolled"]["top"].get<double>(), 0);
        EXPECT_NEAR(seen["headerTop"].get<double>(), 0, 1);
        if (width == 390) {
            EXPECT_GT(seen["scrolled"]["left"].get<double>(), 0) << "the table scrolls sideways";
        }
        EXPECT_NEAR(seen["stageLeft"].get<double>(), 0, 1);
    }
}

// Before and after: the novice now clears stage 10, and stage 80 was not
// played the second time.
TEST_F(ReportPageBrowserTest, TheComparisonMarksTheChangesWhoseIntervalLeavesOutZero) {
    const LabStats before = syntheticRun();
    const LabStats after = syntheticRun(true);
    auto read = [](const LabStats& stats) {
        return LabReportReader::parse(LabReport(stats, {3, 1, "", {}}).json(false).dump()).report;
    };
    const auto a = read(before);
    auto b = read(after);
    ASSERT_TRUE(a && b);
    b->stages.pop_back();
    const LabComparison comparison(*a, *b);
    const std::string file = m_dir.file("compare.html");
    std::ofstream(file) << ComparePage::html(comparison.json("before", "after"));
    const std::string dom = dumpDom(file);
    ASSERT_NE(dom.find("<body data-status=\"ok\">"), std::string::npos) << dom.substr(0, 2000);
    EXPECT_EQ(count(dom, "class=\"mark up\""), 1u) << "one change marked";
    EXPECT_NE(dom.find("class=\"mark up\" data-stage=\"10\""), std::string::npos);
    EXPECT_EQ(count(dom, "class=\"significant up\""), 1u) << "and in the table";
    EXPECT_NE(dom.find("stages only in A, not compared: 80"), std::string::npos);
    EXPECT_NE(dom.find("Newcombe"), std::string::npos);
    for (const int width : {1400, 390}) {
        SCOPED_TRACE(std::to_string(width) + " px");
        const nlohmann::json seen = probe(file, width);
        ASSERT_TRUE(seen.is_object());
        EXPECT_EQ(seen["cut"], nlohmann::json::array());
        ASSERT_EQ(seen["charts"].size(), 4u);
        for (const auto& chart : seen["charts"]) {
            EXPECT_EQ(chart["labels"], 79) << chart["bot"];
            EXPECT_EQ(chart["overlaps"], 0) << chart["bot"];
        }
        EXPECT_NEAR(seen["headerTop"].get<double>(), 0, 1);
        EXPECT_NEAR(seen["stageLeft"].get<double>(), 0, 1);
    }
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
