/*
 * Writes a lab run's part as lines of JSON and reads such text back. headerLine, entryLine and
 * endLine each build one line, and parse expects them in that order: header, attempts, count. From
 * the header parse rebuilds the run's options, and every later line is checked against those, so
 * nothing can be read before the header. The reading helpers return an error text, empty when all
 * is well; parse puts the line number before it and stops there.
 */
#include "desktop/lab/LabPart.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LayoutFile.hpp"

namespace {

constexpr const char* kFormat = "tellumbo-lab part";
// readHeader takes this number only, neither lower nor higher, so raising it makes every part
// already written unreadable.
constexpr int kVersion = 1;

// The comma depends on the text so far being non-empty, so an empty first item would vanish
// without a trace; readRun refuses empty bot names before they get here.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ",") + item;
    return text;
}

std::string stageList(const std::vector<int>& stages) {
    std::vector<std::string> items;
    for (const int s : stages)
        items.push_back(std::to_string(s));
    return joined(items);
}

// The stages a run plays with its own layouts, read as a layouts file would
// be; an error text, or empty.
std::string readLayouts(const nlohmann::json& layouts, LabPart::Header& header) {
    // The order of these tests matters: contains comes before operator[], which must not be given
    // a missing key on a const object, and the type is tested before get, which throws on a wrong
    // one.
    if (!layouts.is_object() || !layouts.contains("path") || !layouts["path"].is_string() ||
        layouts["path"].get<std::string>().empty() || !layouts.contains("stages") ||
        !layouts["stages"].is_object())
        return "the layouts are not named in full";
    header.layoutsPath = layouts["path"].get<std::string>();
    // Each stage's rows as a layouts file would give them, and read so.
    std::string text;
    for (const auto& [stage, rows] : layouts["stages"].items()) {
        // The key and rows are pasted into one line of text, split by spaces, so a blank or line
        // break inside a row would shift the fields or start another stage. That is why both are
        // checked before they are added.
        if (stage.empty() || stage.find_first_not_of("0123456789") != std::string::npos ||
            !rows.is_array() || rows.size() != 8)
            return "a replaced stage is not a stage and its 8 rows";
        text += stage;
        for (const auto& row : rows) {
            if (!row.is_string() ||
                row.get<std::string>().find_first_of(" \t\r\n#") != std::string::npos)
                return "a replaced stage's row is not 8 digits";
            text += ' ' + row.get<std::string>();
        }
        text += '\n';
    }
    const LayoutFile::Result read = LayoutFile::parse(text);
    if (!read.error.empty())
        return "the replaced layouts: " + read.error;
    // Keys such as "3" and "03" are two members in JSON but one stage number, so fewer stages read
    // than members given means that two of them fell together.
    if (read.stages.size() != layouts["stages"].size())
        return "a replaced stage is given twice";
    for (const LayoutFile::Stage& s : read.stages)
        header.layouts[s.stage] = s.rows;
    return {};
}

// The header's run read through the lab's own command line, so that a part
// holds no run the lab would refuse to play; an error text, or empty.
std::string readRun(const nlohmann::json& run, const nlohmann::json& shard,
                    LabPart::Header& header) {
    const auto stages = run.find("stages");
    const auto runs = run.find("runs");
    const auto seed = run.find("seed");
    const auto bots = run.find("bots");
    const auto layouts = run.find("layouts");
    // Each iterator is compared with end() before it is used. An unsigned seed above INT64_MAX,
    // such as 9223372036854775808, would turn negative in get<std::int64_t>() and so is refused
    // here. "layouts" has to be present but may be null.
    if (stages == run.end() || !stages->is_array() || stages->empty() || runs == run.end() ||
        !runs->is_number_integer() || seed == run.end() || !seed->is_number_integer() ||
        (seed->is_number_unsigned() && seed->get<std::uint64_t>() > INT64_MAX) ||
        bots == run.end() || !bots->is_array() || bots->empty() || layouts == run.end())
        return "the run is not named in full";
    if (!shard.is_object() || !shard.contains("index") || !shard.contains("count") ||
        !shard["index"].is_number_integer() || !shard["count"].is_number_integer())
        return "the shard is not named";
    std::vector<std::string> stageNames, botNames;
    for (const auto& s : *stages) {
        if (!s.is_number_integer())
            return "a stage is no number";
        stageNames.push_back(std::to_string(s.get<std::int64_t>()));
    }
    for (const auto& b : *bots) {
        if (!b.is_string() || b.get<std::string>().empty())
            return "a bot is no name";
        botNames.push_back(b.get<std::string>());
    }
    // Stages [1,2] and shard 2 of 5 become "--stages 1,2" and "--shard 2/5", so the command line's
    // own limits decide what is valid. The 1 given to parse as cores is only the default of
    // --jobs, which the header doesn't hold.
    const std::vector<std::string> args = {"--stages",
                                           joined(stageNames),
                                           "--runs",
                                           std::to_string(runs->get<std::int64_t>()),
                                           "--seed",
                                           std::to_string(seed->get<std::int64_t>()),
                                           "--bot",
                                           joined(botNames),
                                           "--shard",
                                           std::to_string(shard["index"].get<std::int64_t>()) +
                                               "/" +
                                               std::to_string(shard["count"].get<std::int64_t>())};
    const auto parsed = LabOptions::parse(args, 1);
    if (!parsed.options)
        return parsed.error;
    const LabOptions& o = *parsed.options;
    // The command line sorts stages and takes each once; a part lists them so.
    if (o.stages.size() != stages->size() ||
        !std::equal(o.stages.begin(), o.stages.end(), stages->begin(),
                    [](int a, const nlohmann::json& b) { return b.get<std::int64_t>() == a; }))
        return "the stages are not in order, each once";
    header.stages = o.stages;
    header.runs = o.runs;
    header.seed = o.seed;
    header.bots = o.bots;
    header.shardIndex = o.shardIndex;
    header.shardCount = o.shardCount;
    // Null is what headerLine writes for a run without a layouts file; the header's path and map
    // then stay empty.
    return layouts->is_null() ? std::string() : readLayouts(*layouts, header);
}

} // namespace

// Only what names the run and its shard is filled in; the other options, such as jobs and outDir,
// keep their defaults. The replaced rows aren't carried over, as LabOptions holds just the path.
LabOptions LabPart::Header::options() const {
    LabOptions o;
    o.stages = stages;
    o.runs = runs;
    o.seed = seed;
    o.bots = bots;
    o.layoutsPath = layoutsPath;
    o.shardIndex = shardIndex;
    o.shardCount = shardCount;
    return o;
}

// The shard's index and count are left out, so parts 1/3 and 2/3 of a run match. Bots are compared
// in order, and the layouts by path as well as by rows: the same rows under another path make
// another run.
bool LabPart::Header::sameRun(const Header& other) const {
    return stages == other.stages && runs == other.runs && seed == other.seed &&
           bots == other.bots && layoutsPath == other.layoutsPath && layouts == other.layouts;
}

std::string LabPart::Header::describeRun() const {
    std::string text = "--stages " + stageList(stages) + " --runs " + std::to_string(runs) +
                       " --seed " + std::to_string(seed) + " --bot " + joined(bots);
    if (!layoutsPath.empty())
        text += " --layouts " + layoutsPath;
    return text;
}

LabPart::Header LabPart::headerOf(const LabOptions& options,
                                  const std::map<int, std::array<std::string, 8>>& layouts) {
    Header h;
    h.stages = options.stages;
    h.runs = options.runs;
    h.seed = options.seed;
    h.bots = options.bots;
    h.layoutsPath = options.layoutsPath;
    h.layouts = layouts;
    h.shardIndex = options.shardIndex;
    h.shardCount = options.shardCount;
    return h;
}

std::string LabPart::headerLine(const Header& h) {
    // Without a path this stays null and is written as null, the form readRun accepts for no
    // layouts. The ordered type keeps the members in the order they are added here.
    nlohmann::ordered_json layouts;
    if (!h.layoutsPath.empty()) {
        layouts["path"] = h.layoutsPath;
        layouts["stages"] = nlohmann::ordered_json::object();
        for (const auto& [stage, rows] : h.layouts)
            layouts["stages"][std::to_string(stage)] = rows;
    }
    const LabOptions o = h.options();
    const nlohmann::ordered_json j = {
        {"format", kFormat},
        {"version", kVersion},
        {"run",
         {{"stages", h.stages},
          {"runs", h.runs},
          {"seed", h.seed},
          {"bots", h.bots},
          {"layouts", layouts}}},
        {"shard", {{"index", h.shardIndex}, {"count", h.shardCount}}},
        {"attempts", LabOptions::shardSize(o.attemptCount(), h.shardIndex, h.shardCount)}};
    // An indent of -1 keeps the header on one line, and line breaks inside strings are escaped, so
    // the added one is the only one. The replace handler puts a substitute character for bytes
    // that aren't UTF-8, where the default would throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

std::string LabPart::entryLine(const Entry& e) {
    const nlohmann::ordered_json j = {
        {"index", e.index}, {"plan", e.plan.toJson()}, {"result", e.result.toJson()}};
    return j.dump() + '\n';
}

// The count has to be the shard's full size, since parse refuses a last line with any other: 240
// attempts give {"end":240}.
std::string LabPart::endLine(std::size_t count) {
    return nlohmann::ordered_json{{"end", count}}.dump() + '\n';
}

// Shard 2 of 12 gives "part-2-of-12.jsonl". The numbers aren't padded, so sorted as text part 10
// comes before part 2.
std::string LabPart::fileName(int shardIndex, int shardCount) {
    return "part-" + std::to_string(shardIndex) + "-of-" + std::to_string(shardCount) + ".jsonl";
}

namespace {

// The first line: the part's format and version, the run and the shard it
// plays; `run` and `expected` (the shard's count of attempts) from it.
std::string readHeader(const nlohmann::json& j, LabPart::Header& h, LabOptions& run,
                       std::size_t& expected) {
    const auto format = j.find("format");
    if (format == j.end() || !format->is_string() || *format != kFormat || !j.contains("version") ||
        !j["version"].is_number_integer())
        return "not a part of a lab run";
    // The version is judged before the run, so that a part of another version is reported as such
    // and not as a damaged run.
    if (j["version"].get<std::int64_t>() != kVersion)
        return "a part of version " + j["version"].dump() + ", not " + std::to_string(kVersion);
    if (!j.contains("run") || !j["run"].is_object() || !j.contains("shard"))
        return "the run is not named";
    if (std::string error = readRun(j["run"], j["shard"], h); !error.empty())
        return error;
    run = h.options();
    // The size is worked out afresh from the run, not taken from the file: 3 stages, 4 bots and
    // 100 runs make 1200 attempts, 240 for each of 5 shards. The file's own figure must then agree
    // with it.
    expected = LabOptions::shardSize(run.attemptCount(), h.shardIndex, h.shardCount);
    if (!j.contains("attempts") || !j["attempts"].is_number_unsigned() ||
        j["attempts"].get<std::uint64_t>() != expected)
        return "the shard's count of attempts is not its size, " + std::to_string(expected);
    return {};
}

// An attempt's line: one of this shard's, not given before, planned as the
// run plans it, with a result that reads.
std::string readEntry(const nlohmann::json& j, const LabPart::Header& header, const LabOptions& run,
                      std::set<std::size_t>& seen, LabPart::Entry& e) {
    if (!j.contains("index") || !j["index"].is_number_unsigned() || !j.contains("plan") ||
        !j.contains("result"))
        return "not an attempt";
    const auto index = j["index"].get<std::uint64_t>();
    const std::size_t total = run.attemptCount();
    // The range is tested first, so shardOf and later attemptAt only get numbers below the total.
    if (index >= total || LabOptions::shardOf(index, total, header.shardCount) != header.shardIndex)
        return "attempt " + std::to_string(index) + " is not this shard's";
    // With doubles and other shards' attempts refused, as many entries as the shard's size means
    // that each of its attempts is there; the check of the count line in parse rests on this.
    if (!seen.insert(index).second)
        return "attempt " + std::to_string(index) + " is given twice";
    e.index = index;
    const auto plan = LabAttempt::Plan::fromJson(j["plan"]);
    // The plan is worked out again from the header's run and must equal the one in the file, so a
    // result can't be counted for a different attempt.
    if (!plan || !(*plan == run.attemptAt(index)))
        return "attempt " + std::to_string(index) + " is not the run's";
    e.plan = *plan;
    const auto result = LabAttempt::Result::fromJson(j["result"]);
    if (!result)
        return "attempt " + std::to_string(index) + " has no result that reads";
    e.result = *result;
    return {};
}

} // namespace

// What was read before a refusal is kept: header, entries and goodBytes stay filled beside the
// error. An empty error alone doesn't mean a finished part, because a part without its count line
// also reads; complete tells the two apart.
LabPart::Contents LabPart::parse(std::string_view text) {
    Contents c;
    std::size_t lineNumber = 0;
    std::size_t at = 0;
    std::size_t expected = 0;
    LabOptions run;
    std::set<std::size_t> seen;
    auto refuse = [&](const std::string& why) {
        c.error = "line " + std::to_string(lineNumber) + ": " + why;
        return c;
    };
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        ++lineNumber;
        // A last line without its newline was cut off while written.
        if (end == std::string_view::npos)
            return refuse("cut off");
        const std::string_view line = text.substr(at, end - at);
        // With exceptions turned off, bad JSON gives a discarded value, which is no object either,
        // so one test covers broken text, blank lines and other JSON values.
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object())
            return refuse("not a JSON object");
        if (c.complete)
            return refuse("after the part's last line");
        if (!c.header) {
            Header h;
            if (const std::string error = readHeader(j, h, run, expected); !error.empty())
                return refuse(error);
            c.header = std::move(h);
        } else if (j.contains("end")) {
            // Both the number on the line and the entries really read must match the shard's size,
            // so a count line placed after 239 of 240 attempts is refused.
            if (!j["end"].is_number_unsigned() || j["end"].get<std::uint64_t>() != expected ||
                c.entries.size() != expected)
                return refuse("the part ends with " + std::to_string(c.entries.size()) + " of " +
                              std::to_string(expected) + " attempts");
            c.complete = true;
        } else {
            Entry e;
            if (const std::string error = readEntry(j, *c.header, run, seen, e); !error.empty())
                return refuse(error);
            c.entries.push_back(std::move(e));
        }
        at = end + 1;
        // Moves on only once the line was accepted, so after a refusal it is the offset where the
        // refused line starts. A 200-byte header, a 150-byte attempt and then a cut-off line leave
        // 350.
        c.goodBytes = at;
    }
    // Only empty text gets here without a header, as a first line either sets it or is refused. No
    // line was counted then, so the number is raised to 1 for the message.
    if (!c.header) {
        ++lineNumber;
        return refuse("no part: the first line names none");
    }
    return c;
}
