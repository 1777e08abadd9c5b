/*
 * Turns the gathered figures of a lab run into two CSV tables, a JSON document and a web page.
 * LabStats has done the counting; here its attempts, cells and totals are rounded, laid out and
 * written. write() drives the rest: it makes the directory, then builds each text and hands it to
 * OutputSet. The page is made from the same JSON as report.json, less the list of attempts. An
 * absent figure becomes an empty field in the CSV and null in the JSON, so that it isn't read as
 * zero.
 */
#include "desktop/lab/LabReport.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include "desktop/lab/LabStats.hpp"
#include "desktop/lab/OutputSet.hpp"
#include "desktop/lab/ReportPage.hpp"
#include "engine/NumberText.hpp"
#include "play/StageLayouts.hpp"
#include "progress/ClearScene.hpp"

namespace {

// An absent value gives an empty field; the caller still writes the comma after it, so the later
// columns stay in place.
template <typename T> std::string optionalFixed(const std::optional<T>& value, int decimals) {
    return value ? LabReport::fixed(*value, decimals) : std::string();
}

nlohmann::ordered_json optionalJson(const std::optional<double>& value, int decimals) {
    return value ? nlohmann::ordered_json(LabReport::rounded(*value, decimals))
                 : nlohmann::ordered_json();
}

// The cells of the board, top row first, as 16 hex digits.
std::string hexCells(std::uint64_t cells) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the last digit back, four low bits at a time, so leading zeros stay and the text
    // keeps its 16 digits: 0x2f gives fourteen zeros and then "2f".
    for (int k = 15; k >= 0; --k, cells >>= 4)
        text[static_cast<std::size_t>(k)] = kDigits[cells & 0xfu];
    return text;
}

nlohmann::ordered_json quartilesJson(const std::optional<LabStats::Quartiles>& q) {
    if (!q)
        return nullptr;
    // A braced list whose entries are pairs starting with a string becomes a JSON object;
    // ordered_json keeps the keys in the order given here.
    return {{"mean", LabReport::rounded(q->mean, 2)},     {"q1", LabReport::rounded(q->q1, 2)},
            {"median", LabReport::rounded(q->median, 2)}, {"q3", LabReport::rounded(q->q3, 2)},
            {"min", LabReport::rounded(q->min, 2)},       {"max", LabReport::rounded(q->max, 2)}};
}

nlohmann::ordered_json cellJson(const LabStats::Cell& c) {
    nlohmann::ordered_json j;
    j["attempts"] = c.attempts;
    j["clears"] = c.clears;
    // Without a rate the three fields are null: a 0 would read as a bot that cleared nothing,
    // which is a different finding.
    const auto rate = [&c](double value) {
        return c.hasRate() ? nlohmann::ordered_json(LabReport::rounded(value, 4))
                           : nlohmann::ordered_json();
    };
    j["clearRate"] = rate(c.clearRate);
    j["clearRateLow"] = rate(c.low);
    j["clearRateHigh"] = rate(c.high);
    j["timeLeft"] = quartilesJson(c.timeLeft);
    j["stars"] = c.stars;
    j["reshufflesPerAttempt"] = LabReport::rounded(c.reshufflesPerAttempt, 3);
    j["timeUps"] = c.timeUps;
    j["panelsLeftOnTimeUps"] = optionalJson(c.panelsLeftOnTimeUps, 3);
    j["unfinished"] = c.unfinished;
    j["finished"] = c.finished;
    j["score"] = quartilesJson(c.score);
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // The 64 counts lie in one run, eight to a row: r = 2 takes the elements 16 to 23. They become
    // a list of 8 lists.
    for (std::size_t r = 0; r < 8; ++r)
        rows.push_back(std::vector<int>(c.dirtyAtTimeUp.begin() + static_cast<long>(8 * r),
                                        c.dirtyAtTimeUp.begin() + static_cast<long>(8 * r + 8)));
    j["dirtyAtTimeUp"] = std::move(rows);
    j["neighboursRate"] = optionalJson(c.neighboursRate, 4);
    // A cell level with its neighbours gets null here, while stagesCsv() writes the name of that
    // case like the others.
    j["versusNeighbours"] = c.versus == LabStats::Versus::level
                                ? nlohmann::ordered_json()
                                : nlohmann::ordered_json(LabStats::versusName(c.versus));
    if (c.watch)
        j["watch"] = {{"seed", c.watch->plan.seed},
                      {"outcome", c.watch->result.outcome},
                      {"dirtyLeft", c.watch->result.dirtyLeft}};
    else
        j["watch"] = nullptr;
    return j;
}

} // namespace

// Halves go away from zero, as std::round does: 0.66666 to 4 decimals is 6666.6, then 6667, then
// 0.6667; 2.5 to 0 decimals is 3.
double LabReport::rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string LabReport::fixed(double value, int decimals) {
    // Rounded by the same rule as the JSON figures before it is turned into text, so a CSV field
    // and its JSON counterpart agree on halves.
    return engine::NumberText::fixed(rounded(value, decimals), decimals);
}

// The statistics are held by reference and must outlive the report; the run's description is the
// report's own.
LabReport::LabReport(const LabStats& stats, Run run) : m_stats(stats), m_run(std::move(run)) {}

int LabReport::secondsForStars(int stars) {
    // Tries the seconds upward from 0, so the first hit is the least. If no time up to the full
    // stage earns that many stars, the answer is the full stage time.
    for (int t = 0; t <= ClearScene::kStageSeconds; ++t)
        if (ClearScene::starsForTimeLeft(t) >= stars)
            return t;
    return ClearScene::kStageSeconds;
}

std::string LabReport::attemptsCsv() const {
    std::ostringstream out;
    // A global locale that groups digits could write 12345 as "12,345" and so split one figure
    // over two columns; the classic locale doesn't group.
    out.imbue(std::locale::classic());
    out << "stage,seed,bot,outcome,score,timeLeft,stars,frames,moves,reshuffles,dirtyLeft,"
           "timeGemsUnused,dirtyCells\n";
    for (const LabStats::Attempt& a : m_stats.attempts()) {
        const LabAttempt::Result& r = a.result;
        // The fields follow the header's order and are written without quotes, so a bot's name or
        // an outcome must hold no comma or line break.
        out << a.plan.stage << ',' << a.plan.seed << ',' << a.plan.bot << ',' << r.outcome << ','
            << r.score << ',' << r.timeLeft << ',' << r.stars << ',' << r.frames << ',' << r.moves
            << ',' << r.reshuffles << ',' << r.dirtyLeft << ',' << r.timeGemsUnused << ','
            << hexCells(r.dirtyCells) << '\n';
    }
    return out.str();
}

std::string LabReport::stagesCsv() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The fields below are written by position. A new column has to be added at the same place in
    // this header, in the filled row and in the commas that stand for absent figures.
    out << "stage,bot,attempts,clears,clearRate,clearRateLow,clearRateHigh,timeLeftMean,"
           "timeLeftQ1,timeLeftMedian,timeLeftQ3,stars0,stars1,stars2,stars3,"
           "reshufflesPerAttempt,timeUps,panelsLeftOnTimeUps,unfinished,timeLeftMin,timeLeftMax,"
           "scoreMean,scoreQ1,scoreMedian,scoreQ3,scoreMin,scoreMax,neighboursRate,"
           "versusNeighbours,watchSeed\n";
    // Writes two columns (least and greatest) or, when whole, six with the mean and quartiles
    // before them. An absent spread writes just as many commas. Each field ends with its comma, so
    // another field must follow.
    const auto spread = [&out](const std::optional<LabStats::Quartiles>& q, bool whole) {
        if (!q) {
            out << (whole ? ",,,,,," : ",,");
            return;
        }
        if (whole)
            out << fixed(q->mean, 2) << ',' << fixed(q->q1, 2) << ',' << fixed(q->median, 2) << ','
                << fixed(q->q3, 2) << ',';
        out << fixed(q->min, 0) << ',' << fixed(q->max, 0) << ',';
    };
    for (const LabStats::Cell& c : m_stats.cells()) {
        out << c.stage << ',' << c.bot << ',' << c.attempts << ',' << c.clears << ',';
        if (c.hasRate())
            out << fixed(c.clearRate, 4) << ',' << fixed(c.low, 4) << ',' << fixed(c.high, 4)
                << ',';
        else
            out << ",,,";
        if (c.timeLeft)
            out << fixed(c.timeLeft->mean, 2) << ',' << fixed(c.timeLeft->q1, 2) << ','
                << fixed(c.timeLeft->median, 2) << ',' << fixed(c.timeLeft->q3, 2) << ',';
        else
            out << ",,,,";
        // The header names four star columns, 0 to 3, so this list has to hold four counts.
        for (const int n : c.stars)
            out << n << ',';
        out << fixed(c.reshufflesPerAttempt, 3) << ',' << c.timeUps << ','
            << optionalFixed(c.panelsLeftOnTimeUps, 3) << ',' << c.unfinished << ',';
        // Mean and quartiles of the time left are already written above; its least and greatest
        // stand further right, after "unfinished", hence the short form here and the whole one for
        // the score.
        spread(c.timeLeft, false);
        spread(c.score, true);
        out << optionalFixed(c.neighboursRate, 4) << ',' << LabStats::versusName(c.versus) << ',';
        // The last column takes no comma after it; with no attempt to watch the row ends in an
        // empty field.
        if (c.watch)
            out << c.watch->plan.seed;
        out << '\n';
    }
    return out.str();
}

nlohmann::ordered_json LabReport::json(bool withAttempts) const {
    nlohmann::ordered_json j;
    // No path for the layouts gives null, which LabReportReader takes as no file named.
    j["run"] = {{"stages", m_stats.stages()},
                {"runs", m_run.runs},
                {"seed", m_run.seed},
                {"bots", m_stats.bots()},
                {"layouts", m_run.layoutsPath.empty() ? nlohmann::ordered_json()
                                                      : nlohmann::ordered_json(m_run.layoutsPath)}};
    j["stageSeconds"] = ClearScene::kStageSeconds;
    j["starThresholds"] = {{"twoStars", secondsForStars(2)}, {"threeStars", secondsForStars(3)}};
    j["interval"] = "Wilson score, 95 %";
    j["neighbourReach"] = LabStats::kNeighbourReach;
    nlohmann::ordered_json stages = nlohmann::ordered_json::array();
    for (const int stage : m_stats.stages()) {
        nlohmann::ordered_json s;
        s["stage"] = stage;
        // The layout comes from the stage table as it stands at this call, not from the run's
        // description, so replaced layouts must be in the table by then. The flag below only tells
        // where it came from.
        const StageLayout& layout = stageLayout(stage);
        s["layout"] = std::vector<std::string>(layout.begin(), layout.end());
        s["replaced"] = m_run.replaced.count(stage) > 0;
        // The first access creates the "bots" object, and its keys follow the order of the bots in
        // the statistics.
        for (const std::string& bot : m_stats.bots())
            s["bots"][bot] = cellJson(m_stats.cell(stage, bot));
        stages.push_back(std::move(s));
    }
    j["stages"] = std::move(stages);
    nlohmann::ordered_json totals = nlohmann::ordered_json::array();
    for (const LabStats::BotTotal& t : m_stats.totals())
        totals.push_back({{"bot", t.bot},
                          {"attempts", t.attempts},
                          {"clears", t.clears},
                          {"clearRate", rounded(t.clearRate, 4)},
                          {"stagesBelowHalf", t.stagesBelowHalf},
                          {"weakestStage", t.weakestStage},
                          {"weakestRate", rounded(t.weakestRate, 4)},
                          {"weakestStages", t.weakest},
                          {"unfinished", t.unfinished},
                          {"stagesWithoutRate", t.stagesWithoutRate}});
    j["bots"] = std::move(totals);
    // The attempts come last and can be left out; the rest of the document is the same either way.
    if (withAttempts) {
        nlohmann::ordered_json attempts = nlohmann::ordered_json::array();
        for (const LabStats::Attempt& a : m_stats.attempts()) {
            const LabAttempt::Result& r = a.result;
            attempts.push_back({{"stage", a.plan.stage},
                                {"seed", a.plan.seed},
                                {"bot", a.plan.bot},
                                {"outcome", r.outcome},
                                {"score", r.score},
                                {"timeLeft", r.timeLeft},
                                {"stars", r.stars},
                                {"frames", r.frames},
                                {"moves", r.moves},
                                {"reshuffles", r.reshuffles},
                                {"dirtyLeft", r.dirtyLeft},
                                {"timeGemsUnused", r.timeGemsUnused},
                                {"dirtyCells", hexCells(r.dirtyCells)}});
        }
        j["attempts"] = std::move(attempts);
    }
    return j;
}

bool LabReport::write(const std::string& dir, std::string& error) const {
    std::error_code failed;
    std::filesystem::create_directories(dir, failed);
    if (failed) {
        error = "cannot make the directory '" + dir + "': " + failed.message();
        return false;
    }
    const std::filesystem::path base(dir);
    // The files are written in this order and the first failure ends the chain: if stages.csv
    // fails, report.json and index.html aren't tried, and `error` is the one that writeFile set
    // for it.
    return OutputSet::writeFile(base / "attempts.csv", attemptsCsv(), error) &&
           OutputSet::writeFile(base / "stages.csv", stagesCsv(), error) &&
           OutputSet::writeFile(
               base / "report.json",
               json().dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n",
               error) &&
           OutputSet::writeFile(base / "index.html", ReportPage::html(json(false)), error);
}
