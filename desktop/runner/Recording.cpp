/*
 * Writes a run's settings and saved progress as "#@ name value" lines, and turns such a text back
 * into option words, store rows and a script. Values travel as JSON, which keeps numbers, texts
 * and switches apart on the way back. parseText walks the lines, checks each directive through
 * Parser and stops at the first error; only then does the whole text go to the script reader. A
 * name written by headerText must be known to parseText, by a branch of its own or through
 * kSettings, or a replay leaves it out with a notice.
 */
#include "desktop/runner/Recording.hpp"

#include <limits>
#include <set>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "desktop/runner/BuildVersion.hpp"

namespace {

using Json = nlohmann::json;

// Ends in a space that belongs to the match; directiveOf cuts off exactly these three characters,
// so the two must change together.
constexpr const char* kDirective = "#@ ";

// What a header setting's value is: a whole number, a text, or a switch
// (true: given).
enum class Kind { Number, Text, Switch };

struct Setting {
    const char* name; // in the header
    const char* option;
    Kind kind;
};

// Every setting a recording may carry: those that change what the game does,
// nothing that writes a file, reads settings or names a service.
const Setting kSettings[] = {
    {"seed", "--seed", Kind::Number},
    {"epoch", "--epoch", Kind::Number},
    {"frame-size", "--frame-size", Kind::Text},
    {"lang", "--lang", Kind::Text},
    {"app-lang", "--app-lang", Kind::Text},
    {"assets", "--assets", Kind::Text},
    {"start", "--start", Kind::Text},
    {"stage", "--stage", Kind::Number},
    {"autoplay", "--autoplay", Kind::Switch},
    {"bot", "--bot", Kind::Text},
    {"net-delay", "--net-delay", Kind::Number},
    {"exit-on-result", "--exit-on-result", Kind::Switch},
    // Written last, by a run that ended at its frame limit.
    {"frames", "--frames", Kind::Number},
};

// Null for an unknown name, which parseText turns into a notice, not an error.
const Setting* settingNamed(const std::string& name) {
    for (const Setting& setting : kSettings)
        if (name == setting.name)
            return &setting;
    return nullptr;
}

// Dumped without indentation, a line break inside a text is escaped, so a directive stays on one
// line: lang "de" gives #@ lang "de". Bytes that are no valid UTF-8 are replaced, where dump would
// otherwise throw.
std::string directive(const std::string& name, const Json& value) {
    return kDirective + name + ' ' + value.dump(-1, ' ', false, Json::error_handler_t::replace) +
           '\n';
}

// An integer is written bare and a text in quotes; storeRow tells by that alone which of the two
// the row held, whatever its type says.
Json rowJson(const engine::KeyValueFile::Row& row) {
    const auto& v = row.value;
    return Json::array({row.key, v.type, v.storedAsInteger ? Json(v.integer) : Json(v.text)});
}

// The store keeps these three kinds of value.
bool isStoreType(const std::string& type) {
    return type == "text" || type == "integer" || type == "boolean";
}

// What one pass of parseText carries from line to line: the current line number for messages, and
// the names already given.
struct Parser {
    int line = 0;
    std::string error;
    std::vector<std::string> notices;
    std::set<std::string> seen;
    Recording::Result* result = nullptr;

    // Returns false so that a check can end in "return fail(...)" or "condition || fail(...)".
    bool fail(const std::string& why) {
        error = "recording line " + std::to_string(line) + ": " + why;
        return false;
    }

    bool setting(const Setting& s, const Json& value, std::vector<std::string>& arguments) {
        switch (s.kind) {
        case Kind::Number:
            // Refuses 5.0 and "5" alike; a plain 5 for seed becomes the two words "--seed" and
            // "5". Its range is not looked at here.
            if (!value.is_number_integer())
                return fail(std::string("'") + s.name + "' needs a whole number");
            arguments.push_back(s.option);
            arguments.push_back(value.dump());
            return true;
        case Kind::Text:
            if (!value.is_string())
                return fail(std::string("'") + s.name + "' needs a text in quotes");
            arguments.push_back(s.option);
            arguments.push_back(value.get<std::string>());
            return true;
        // False is valid but adds no word, the same as leaving the directive out.
        case Kind::Switch:
            if (!value.is_boolean())
                return fail(std::string("'") + s.name + "' needs true or false");
            if (value.get<bool>())
                arguments.push_back(s.option);
            return true;
        }
        return true;
    }

    bool storeRow(const Json& value, std::vector<engine::KeyValueFile::Row>& rows) {
        // The order matters: the elements may be indexed only once the value is known to be an
        // array of three.
        if (!value.is_array() || value.size() != 3 || !value[0].is_string() ||
            !value[1].is_string() || value[0].get<std::string>().empty())
            return fail("'store' needs [key, type, value]");
        engine::KeyValueFile::Row row;
        row.key = value[0].get<std::string>();
        row.value.type = value[1].get<std::string>();
        if (!isStoreType(row.value.type))
            return fail("'store': unknown type '" + row.value.type + "'");
        const Json& stored = value[2];
        // The JSON reader keeps non-negative numbers as unsigned 64-bit, so 9223372036854775808
        // arrives as an integer but would turn negative as a long long. Numbers too large even for
        // that are read as floating point and fall to the last branch.
        if (stored.is_number_integer()) {
            if (stored.is_number_unsigned() &&
                stored.get<std::uint64_t>() >
                    static_cast<std::uint64_t>(std::numeric_limits<long long>::max()))
                return fail("'store': a number out of range");
            row.value.integer = stored.get<long long>();
            // The text is filled in as well, so a row stored as an integer can be read either way.
            row.value.text = std::to_string(row.value.integer);
            row.value.storedAsInteger = true;
        } else if (stored.is_string()) {
            row.value.text = stored.get<std::string>();
        } else {
            return fail("'store': a value must be a text or a whole number");
        }
        rows.push_back(std::move(row));
        return true;
    }
};

// A directive line's name and value ("#@ name value"); the value is null
// when there is none, discarded when it is no JSON.
std::pair<std::string, Json> directiveOf(const std::string& lineText) {
    // Expects a line already found to start with kDirective. "#@ seed 5" leaves "seed 5", split at
    // the first space into "seed" and 5; later spaces stay in the value, so quoted texts may hold
    // them. Parsing is told not to throw and gives a discarded value for bad JSON, also for an
    // empty rest after the space.
    const std::string rest = lineText.substr(3);
    const auto space = rest.find(' ');
    return {rest.substr(0, space), space == std::string::npos
                                       ? Json()
                                       : Json::parse(rest.substr(space + 1), nullptr, false)};
}

// A recording never holds a screenshot: its file would be the recording's to
// choose. Pictures come from --screenshot beside --replay.
std::string screenshotRefused(const Script& script) {
    // The first such step refuses the whole recording; an empty text means there is none.
    for (const Script::Step& step : script.steps())
        if (step.op == Script::Op::Screenshot)
            return "script line " + std::to_string(step.line) +
                   ": a recording takes no 'screenshot' (give --screenshot beside --replay)";
    return {};
}

} // namespace

std::string Recording::headerText(const RunnerOptions& o,
                                  const std::vector<engine::KeyValueFile::Row>& store,
                                  bool withService) {
    std::string text = std::string(kFormatLine) + '\n';
    // These begin with "# " and not "#@ ", so parseText passes over them.
    text += "# A session of tellumbo: replay it with\n"
            "#   tellumbo --replay FILE --headless --trace -\n"
            "# The lines below \"#@\" are its settings, then its inputs as a script.\n";
    text += directive("version", BuildVersion::text());
    if (o.seed)
        text += directive("seed", *o.seed);
    if (o.epoch)
        text += directive("epoch", static_cast<long long>(*o.epoch));
    text +=
        directive("frame-size", std::to_string(o.frameWidth) + 'x' + std::to_string(o.frameHeight));
    if (!o.lang.empty())
        text += directive("lang", o.lang);
    if (o.appLang)
        text += directive("app-lang", *o.appLang);
    if (!o.assetsDir.empty())
        text += directive("assets", o.assetsDir);
    text += directive("start", o.start);
    if (o.stage)
        text += directive("stage", *o.stage);
    // Switches are written only when on; a missing one reads back as off.
    if (o.autoplay)
        text += directive("autoplay", true);
    if (!o.bot.empty())
        text += directive("bot", o.bot);
    if (o.netDelay)
        text += directive("net-delay", *o.netDelay);
    if (o.exitOnResult)
        text += directive("exit-on-result", true);
    // Only that there was one: its address and credential stay with the
    // person who played.
    if (withService)
        text += directive("service", true);
    // One directive a row, which is why "store" alone may be repeated.
    for (const auto& row : store)
        text += directive("store", rowJson(row));
    return text;
}

Recording::Result Recording::parseText(const std::string& text) {
    Result result;
    Parser parser;
    Recording recording;
    std::istringstream in(text);
    bool formatSeen = false;
    for (std::string lineText; std::getline(in, lineText);) {
        // Counted before any line is skipped, so messages give the line as an editor shows it.
        ++parser.line;
        // With Windows line ends the carriage return would otherwise make the first line differ
        // from kFormatLine.
        if (!lineText.empty() && lineText.back() == '\r')
            lineText.pop_back();
        if (parser.line == 1) {
            if (lineText != kFormatLine)
                return {std::nullopt,
                        "not a tellumbo recording (its first line is not '" +
                            std::string(kFormatLine) + "')",
                        {}};
            formatSeen = true;
            continue;
        }
        // Directives count wherever they stand, not just at the top, so a setting such as "frames"
        // can follow the inputs. Other lines are left to the script reader.
        if (lineText.rfind(kDirective, 0) != 0)
            continue;
        const auto [name, value] = directiveOf(lineText);
        // Covers "#@ seed" (null) and "#@ seed abc" (discarded); a written null counts as no value
        // too.
        if (value.is_discarded() || value.is_null()) {
            parser.fail("'" + name + "' needs a value");
            return {std::nullopt, parser.error, {}};
        }
        // The test for "store" comes first, so its name never enters the set. Unknown names do,
        // and fail when repeated.
        if (name != "store" && !parser.seen.insert(name).second) {
            parser.fail("'" + name + "' given twice");
            return {std::nullopt, parser.error, {}};
        }
        bool ok = true;
        if (name == "version") {
            ok = value.is_string() || parser.fail("'version' needs a text in quotes");
            if (ok)
                recording.m_version = value.get<std::string>();
        } else if (name == "service") {
            ok = value.is_boolean() || parser.fail("'service' needs true or false");
            if (ok)
                recording.m_service = value.get<bool>();
        } else if (name == "store") {
            ok = parser.storeRow(value, recording.m_store);
        } else if (const Setting* setting = settingNamed(name)) {
            ok = parser.setting(*setting, value, recording.m_arguments);
        } else {
            parser.notices.push_back("recording line " + std::to_string(parser.line) +
                                     ": unknown setting '" + name + "' left out");
        }
        if (!ok)
            return {std::nullopt, parser.error, {}};
    }
    // Reached only when the text held no line at all; a wrong first line has already returned.
    if (!formatSeen)
        return {std::nullopt, "not a tellumbo recording (it is empty)", {}};
    Script::Result script = Script::parseText(text);
    if (!script.script)
        return {std::nullopt, script.error, {}};
    if (std::string refused = screenshotRefused(*script.script); !refused.empty())
        return {std::nullopt, std::move(refused), {}};
    // Set before the recording is handed out, since script() dereferences it without a check.
    recording.m_script = std::move(script.script);
    result.recording = std::move(recording);
    result.notices = std::move(parser.notices);
    return result;
}
