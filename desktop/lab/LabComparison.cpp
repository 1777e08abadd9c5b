/*
 * Pairs two reports by stage number and bot name and works out the change in clear rate from A to
 * B. The constructor does all the work: it first sorts the bots into shared ones and ones found on
 * one side, then makes a row for each shared stage and shared bot, and notes the stages found on
 * one side. The other methods only read those members, as a line of text, a CSV or JSON for the
 * page. A figure that cannot be worked out stays an empty optional and comes out as an empty CSV
 * field or a JSON null.
 */
#include "desktop/lab/LabComparison.hpp"

#include <algorithm>
#include <locale>
#include <sstream>

#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/LabStats.hpp"

namespace {

template <typename T> bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The pointer leads into report.stages, so it is good only while that report lives unchanged; null
// when the stage was not played.
const LabReportReader::Stage* findStage(const LabReportReader::Report& report, int stage) {
    for (const LabReportReader::Stage& s : report.stages)
        if (s.stage == stage)
            return &s;
    return nullptr;
}

// A stage's cells run parallel to its report's bot list, so the bot's place there picks the cell.
// Attempts without a result become unfinished: 100 attempts, 98 finished and 49 cleared give {49,
// 98, 2}. The bot must be in the report's list.
LabComparison::Side sideOf(const LabReportReader::Report& report,
                           const LabReportReader::Stage& stage, const std::string& bot) {
    const auto b = static_cast<std::size_t>(std::find(report.bots.begin(), report.bots.end(), bot) -
                                            report.bots.begin());
    const LabReportReader::Cell& c = stage.cells.at(b);
    return {c.clears, c.finished, c.attempts - c.finished};
}

std::string joined(const std::vector<int>& stages) {
    std::string text;
    for (const int s : stages)
        text += (text.empty() ? "" : ", ") + std::to_string(s);
    return text;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

// An empty value becomes JSON null rather than 0, so that no figure is not read as no change.
nlohmann::ordered_json optional(const std::optional<double>& value) {
    return value ? nlohmann::ordered_json(LabReport::rounded(*value, 4)) : nlohmann::ordered_json();
}

nlohmann::ordered_json sideJson(const LabComparison::Side& s) {
    return {{"clears", s.clears},
            {"finished", s.finished},
            {"unfinished", s.unfinished},
            {"clearRate", optional(s.rate())}};
}

} // namespace

// The share is of finished attempts alone: 49 clears of 98 finished is 0.5, whatever the number
// unfinished. Empty instead of a division by zero.
std::optional<double> LabComparison::Side::rate() const {
    if (finished == 0)
        return std::nullopt;
    return static_cast<double>(clears) / finished;
}

LabComparison::LabComparison(const LabReportReader::Report& a, const LabReportReader::Report& b) {
    // Shared bots keep A's order, which is the order of the rows within a stage. This has to be
    // done before the stages, whose inner loop runs over m_bots.
    for (const std::string& bot : a.bots)
        (contains(b.bots, bot) ? m_bots : m_botsOnlyA).push_back(bot);
    for (const std::string& bot : b.bots)
        if (!contains(a.bots, bot))
            m_botsOnlyB.push_back(bot);
    for (const LabReportReader::Stage& sa : a.stages) {
        const LabReportReader::Stage* sb = findStage(b, sa.stage);
        if (!sb) {
            m_stagesOnlyA.push_back(sa.stage);
            continue;
        }
        for (const std::string& bot : m_bots) {
            Row row;
            row.stage = sa.stage;
            row.bot = bot;
            // The bot is looked up by name in each report, since its column may differ: with bots
            // classic, greedy in A and greedy alone in B, greedy is column 1 in A and 0 in B.
            row.a = sideOf(a, sa, bot);
            row.b = sideOf(b, *sb, bot);
            row.layoutChanged = sa.layout != sb->layout;
            // Both rates exist only under this test, which makes the dereferences below valid.
            // Otherwise the row is kept with change, low and high empty, and marked() is false.
            if (row.a.finished > 0 && row.b.finished > 0) {
                // With 40 of 100 cleared in A and 55 of 100 in B the change is 0.15; a negative
                // one means B is cleared less often.
                row.change = *row.b.rate() - *row.a.rate();
                const auto [low, high] =
                    LabStats::newcombe(row.a.clears, row.a.finished, row.b.clears, row.b.finished);
                row.low = low;
                row.high = high;
            }
            m_rows.push_back(std::move(row));
        }
    }
    for (const LabReportReader::Stage& sb : b.stages)
        if (!findStage(a, sb.stage))
            m_stagesOnlyB.push_back(sb.stage);
}

// Joins only the lists that have something in them, so the text is empty exactly when both reports
// cover the same stages and bots.
std::string LabComparison::leftOut() const {
    std::vector<std::string> parts;
    if (!m_stagesOnlyA.empty())
        parts.push_back("stages only in A: " + joined(m_stagesOnlyA));
    if (!m_stagesOnlyB.empty())
        parts.push_back("stages only in B: " + joined(m_stagesOnlyB));
    if (!m_botsOnlyA.empty())
        parts.push_back("bots only in A: " + joined(m_botsOnlyA));
    if (!m_botsOnlyB.empty())
        parts.push_back("bots only in B: " + joined(m_botsOnlyB));
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : "; ") + p;
    return text;
}

std::string LabComparison::csv() const {
    std::ostringstream out;
    // Keeps a global locale from putting a decimal comma or digit grouping into the numbers, which
    // would break the columns.
    out.imbue(std::locale::classic());
    out << "stage,bot,layoutChanged,clearsA,finishedA,unfinishedA,clearRateA,clearsB,finishedB,"
           "unfinishedB,clearRateB,change,changeLow,changeHigh,marked\n";
    // The comma is written with or without a value, so a missing figure leaves an empty field and
    // the later columns stay in place.
    const auto figure = [&out](const std::optional<double>& value) {
        if (value)
            out << LabReport::fixed(*value, 4);
        out << ',';
    };
    for (const Row& r : m_rows) {
        out << r.stage << ',' << r.bot << ',' << (r.layoutChanged ? "yes" : "no") << ',';
        // A's four columns, then B's, as the header lists them; a change to one needs the same
        // change to the other.
        for (const Side* s : {&r.a, &r.b}) {
            out << s->clears << ',' << s->finished << ',' << s->unfinished << ',';
            figure(s->rate());
        }
        figure(r.change);
        figure(r.low);
        figure(r.high);
        // Judged on the unrounded bounds, not on the four decimals written beside it.
        out << (r.marked() ? "yes" : "no") << '\n';
    }
    return out.str();
}

nlohmann::ordered_json LabComparison::json(const std::string& nameA,
                                           const std::string& nameB) const {
    nlohmann::ordered_json j;
    j["a"] = nameA;
    j["b"] = nameB;
    j["interval"] = "Newcombe's hybrid score interval of B − A, 95 %";
    j["bots"] = m_bots;
    j["leftOut"] = {{"stagesOnlyA", m_stagesOnlyA},
                    {"stagesOnlyB", m_stagesOnlyB},
                    {"botsOnlyA", m_botsOnlyA},
                    {"botsOnlyB", m_botsOnlyB}};
    // Made an array outright, since a default value would be null rather than [] when there are no
    // rows.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const Row& r : m_rows)
        rows.push_back({{"stage", r.stage},
                        {"bot", r.bot},
                        {"layoutChanged", r.layoutChanged},
                        {"a", sideJson(r.a)},
                        {"b", sideJson(r.b)},
                        {"change", optional(r.change)},
                        {"low", optional(r.low)},
                        {"high", optional(r.high)},
                        {"marked", r.marked()}});
    j["rows"] = std::move(rows);
    return j;
}
