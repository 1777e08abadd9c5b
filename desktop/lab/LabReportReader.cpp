/*
 * Parses a report.json into a plain Report, checking each value it takes before it is used.
 * parse() goes from the top down: first the run with its list of bots, then the stages, each with
 * its layout and one cell per bot. The list of bots is read first because the cells are looked up
 * by it and stored in its order. The helpers return false at the first fault and leave the message
 * in a shared Faults; parse() then drops what it has built and returns only the message.
 */
#include "desktop/lab/LabReportReader.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "play/StageLayouts.hpp"

namespace {

using Json = nlohmann::json;

// The first fault found, as a message; reading stops there.
class Faults {
public:
    // Returns false so that a check can record its message and leave in one statement. A message
    // already held is kept.
    bool fail(const std::string& message) {
        if (m_message.empty())
            m_message = message;
        return false;
    }
    [[nodiscard]] const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

// Reads a required whole number from low to high, both included. `value` may already be
// overwritten when the range check fails, so it counts only after true.
bool integer(const Json& object, const char* key, std::int64_t low, std::int64_t high,
             std::int64_t& value, const std::string& where, Faults& faults) {
    const auto it = object.find(key);
    if (it == object.end())
        return faults.fail(where + ": no \"" + key + "\"");
    // Asked first because is_number_integer() is also true for unsigned numbers.
    // 9223372036854775808 is one more than int64 holds and would turn negative in the cast, so it
    // is refused here. A number such as 3.0 is a floating one in JSON and falls through to the
    // last branch.
    if (it->is_number_unsigned()) {
        const auto n = it->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return faults.fail(where + ": \"" + key + "\" is out of range");
        value = static_cast<std::int64_t>(n);
    } else if (it->is_number_integer()) {
        value = it->get<std::int64_t>();
    } else {
        return faults.fail(where + ": \"" + key + "\" is not a whole number");
    }
    if (value < low || value > high)
        return faults.fail(where + ": \"" + key + "\" is out of range");
    return true;
}

bool smallInteger(const Json& object, const char* key, int low, int high, int& value,
                  const std::string& where, Faults& faults) {
    std::int64_t n = 0;
    if (!integer(object, key, low, high, n, where, faults))
        return false;
    // The limits are ints themselves, so a number that passed them fits.
    value = static_cast<int>(n);
    return true;
}

// Bot names go into a CSV file and a page: the characters of the bots'
// names only.
bool isBotName(const std::string& name) {
    // From 1 to 32 characters, compared as plain ranges so that the locale has no say: "fast2"
    // passes, "Fast" and "a,b" don't.
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

bool readRun(const Json& root, LabReportReader::Report& report, Faults& faults) {
    const auto run = root.find("run");
    if (run == root.end() || !run->is_object())
        return faults.fail("no \"run\" object");
    if (!smallInteger(*run, "runs", 1, std::numeric_limits<int>::max(), report.runs, "run",
                      faults) ||
        !integer(*run, "seed", std::numeric_limits<std::int64_t>::min(),
                 std::numeric_limits<std::int64_t>::max(), report.seed, "run", faults))
        return false;
    // Optional: a missing entry, or the null that LabReport writes when no file was given, leaves
    // the text empty and is no fault.
    if (const auto layouts = run->find("layouts"); layouts != run->end() && layouts->is_string())
        report.layouts = layouts->get<std::string>();
    const auto bots = run->find("bots");
    if (bots == run->end() || !bots->is_array() || bots->empty())
        return faults.fail("run: \"bots\" is not a list of bots");
    for (const Json& bot : *bots) {
        if (!bot.is_string() || !isBotName(bot.get<std::string>()))
            return faults.fail("run: \"bots\" has an entry that is no bot's name");
        const std::string name = bot.get<std::string>();
        // Cells are matched to bots by their place in this list, so a name given twice would give
        // every stage two cells for one bot.
        if (std::find(report.bots.begin(), report.bots.end(), name) != report.bots.end())
            return faults.fail("run: the bot '" + name + "' is named twice");
        report.bots.push_back(name);
    }
    return true;
}

bool readLayout(const Json& stage, std::vector<std::string>& layout, const std::string& where,
                Faults& faults) {
    const auto rows = stage.find("layout");
    if (rows == stage.end() || !rows->is_array() || rows->size() != 8)
        return faults.fail(where + ": \"layout\" is not 8 rows");
    // The type is tested before get<std::string>(), which throws on anything but a string. Rows
    // read before a bad one stay in `layout`, but the caller gives up the whole report.
    for (const Json& row : *rows) {
        if (!row.is_string() || row.get<std::string>().size() != 8 ||
            row.get<std::string>().find_first_not_of("012345") != std::string::npos)
            return faults.fail(where + ": a layout row is not 8 tile digits 0 … 5");
        layout.push_back(row.get<std::string>());
    }
    return true;
}

bool readCell(const Json& cell, LabReportReader::Cell& c, const std::string& where,
              Faults& faults) {
    if (!cell.is_object())
        return faults.fail(where + ": not an object");
    constexpr int kMost = std::numeric_limits<int>::max();
    int unfinished = 0;
    // The order matters, as each number bounds the next: with 10 attempts and 6 clears, at most 4
    // can be unfinished.
    if (!smallInteger(cell, "attempts", 0, kMost, c.attempts, where, faults) ||
        !smallInteger(cell, "clears", 0, c.attempts, c.clears, where, faults) ||
        !smallInteger(cell, "unfinished", 0, c.attempts - c.clears, unfinished, where, faults))
        return false;
    // Worked out rather than read from the report's own "finished": 10 attempts with 1 unfinished
    // give 9. The bounds above keep it from falling below the clears.
    c.finished = c.attempts - unfinished;
    return true;
}

bool readStage(const Json& stage, const std::vector<std::string>& bots, LabReportReader::Stage& s,
               std::size_t index, Faults& faults) {
    // Until the stage's number is known, messages name the entry by its place, counted from 0;
    // after that they say "stage 3".
    const std::string entry = "stages[" + std::to_string(index) + "]";
    if (!stage.is_object())
        return faults.fail(entry + ": not an object");
    if (!smallInteger(stage, "stage", 1, stageCount, s.stage, entry, faults))
        return false;
    const std::string where = "stage " + std::to_string(s.stage);
    if (!readLayout(stage, s.layout, where, faults))
        return false;
    // May be missing and then stays false, but when present it has to be a boolean.
    if (const auto replaced = stage.find("replaced"); replaced != stage.end()) {
        if (!replaced->is_boolean())
            return faults.fail(where + ": \"replaced\" is not true or false");
        s.replaced = replaced->get<bool>();
    }
    const auto cells = stage.find("bots");
    if (cells == stage.end() || !cells->is_object())
        return faults.fail(where + ": no \"bots\" object");
    // Goes by the run's list, not by the object's keys: a listed bot without figures is a fault,
    // while figures of an unlisted bot are passed over.
    for (const std::string& bot : bots) {
        const auto cell = cells->find(bot);
        if (cell == cells->end())
            return faults.fail(where + ": no figures of the bot '" + bot + "'");
        LabReportReader::Cell c;
        if (!readCell(*cell, c, where + ", " + bot, faults))
            return false;
        s.cells.push_back(c);
    }
    return true;
}

} // namespace

LabReportReader::Result LabReportReader::parse(const std::string& text) {
    // With exceptions turned off, text that isn't JSON comes back as a discarded value, tested
    // next.
    const Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded())
        return {std::nullopt, "not JSON"};
    if (!root.is_object())
        return {std::nullopt, "not a report: no object at the top"};
    Faults faults;
    Report report;
    if (!readRun(root, report, faults))
        return {std::nullopt, faults.message()};
    const auto stages = root.find("stages");
    if (stages == root.end() || !stages->is_array() || stages->empty())
        return {std::nullopt, "no \"stages\" list"};
    for (std::size_t k = 0; k < stages->size(); ++k) {
        Stage s;
        if (!readStage((*stages)[k], report.bots, s, k, faults))
            return {std::nullopt, faults.message()};
        // Numbers must rise strictly, though gaps are allowed: 1, 4, 7 passes, while 4, 4 and 4, 2
        // are refused. This rules out duplicates without a search.
        if (!report.stages.empty() && s.stage <= report.stages.back().stage)
            return {std::nullopt, "stage " + std::to_string(s.stage) + ": out of order or twice"};
        report.stages.push_back(std::move(s));
    }
    return {std::move(report), {}};
}
