/*
 * Turns script text into primitive steps ordered by frame, and turns a single step back into a
 * line. parse() strips the comment from each line, splits it into words and passes them to one
 * Parser, which checks them and appends one to three steps; the Parser carries the line number,
 * the steps and the error from line to line. The first bad line ends the parse with no script.
 * lineOf() goes the other way for the session recorder, so the words it writes must stay those
 * that the Parser reads.
 */
#include "desktop/runner/Script.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine/NumberText.hpp"

namespace {

// Any run of whitespace separates words, and a blank line gives none. There is no quoting, so a
// screenshot's file name cannot contain a space.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

std::optional<float> coordinate(const std::string& text) {
    return engine::NumberText::parseFinite(text);
}

struct Parser {
    int line = 0;
    std::string error;
    std::vector<Script::Step> steps;

    // Always returns false, so that a check can set the message and leave in one statement.
    bool fail(const std::string& why) {
        error = "script line " + std::to_string(line) + ": " + why;
        return false;
    }

    // Reads count pairs starting at word number from, and insists that the line ends right after
    // them: a swipe, with from 2 and count 2, needs exactly 6 words. w[1] must exist, as the
    // messages quote it. After a failure out may hold the earlier pairs.
    bool points(const std::vector<std::string>& w, std::size_t from, std::size_t count,
                std::vector<engine::Vec2>& out) {
        if (w.size() != from + 2 * count)
            return fail("'" + w[1] + "' takes " + std::to_string(2 * count) + " coordinates");
        for (std::size_t k = 0; k < count; ++k) {
            const auto x = coordinate(w[from + 2 * k]);
            const auto y = coordinate(w[from + 2 * k + 1]);
            if (!x || !y)
                return fail("bad coordinate in '" + w[1] + "'");
            out.emplace_back(*x, *y);
        }
        return true;
    }

    void add(std::uint64_t frame, Script::Op op, int finger = 0, engine::Vec2 p = {},
             std::string file = {}) {
        // Stamped with the line being parsed, so both steps of a tap point to the same source
        // line.
        steps.push_back({frame, op, finger, p, std::move(file), line});
    }

    // Needs at least one word; parse() skips empty lines before calling. Steps are added only once
    // the whole line has passed its checks.
    bool command(const std::vector<std::string>& w) {
        const auto frameValue = engine::NumberText::parseInteger(w[0]);
        if (!frameValue || *frameValue < 0)
            return fail("expected a frame number, got '" + w[0] + "'");
        if (w.size() < 2)
            return fail("missing command after the frame number");
        // The value is known not to be negative here, so the cast keeps it.
        const auto frame = static_cast<std::uint64_t>(*frameValue);
        const std::string& cmd = w[1];
        std::vector<engine::Vec2> pts;

        if (cmd == "down" || cmd == "move" || cmd == "up" || cmd == "cancel") {
            // Tested here as well as in points(), because w[2] is read before that call and the
            // message should mention the finger id.
            if (w.size() != 5)
                return fail("'" + cmd + "' takes a finger id and two coordinates");
            const auto id = engine::NumberText::parseInteger(w[2]);
            if (!id || *id < 0 || *id > 9)
                return fail("finger id must be 0 … 9, got '" + w[2] + "'");
            if (!points(w, 3, 1, pts))
                return false;
            const auto op = cmd == "down"   ? Script::Op::Down
                            : cmd == "move" ? Script::Op::Move
                            : cmd == "up"   ? Script::Op::Up
                                            : Script::Op::Cancel;
            add(frame, op, static_cast<int>(*id), pts[0]);
        } else if (cmd == "tap") {
            if (!points(w, 2, 1, pts))
                return false;
            // "10 tap 80 920" becomes a down in frame 10 and an up in frame 11, both with finger
            // 0.
            add(frame, Script::Op::Down, 0, pts[0]);
            add(frame + 1, Script::Op::Up, 0, pts[0]);
        } else if (cmd == "swipe") {
            if (!points(w, 2, 2, pts))
                return false;
            add(frame, Script::Op::Down, 0, pts[0]);
            // The move and the up share a frame, so their order here matters; the stable sort in
            // parse() keeps it.
            add(frame + 1, Script::Op::Move, 0, pts[1]);
            add(frame + 1, Script::Op::Up, 0, pts[1]);
        } else if (cmd == "screenshot") {
            if (w.size() != 3)
                return fail("'screenshot' takes one file name");
            add(frame, Script::Op::Screenshot, 0, {}, w[2]);
        } else if (cmd == "back" || cmd == "background" || cmd == "foreground" || cmd == "dump" ||
                   cmd == "quit") {
            if (w.size() != 2)
                return fail("'" + cmd + "' takes no arguments");
            const auto op = cmd == "back"         ? Script::Op::Back
                            : cmd == "background" ? Script::Op::Background
                            : cmd == "foreground" ? Script::Op::Foreground
                            : cmd == "dump"       ? Script::Op::Dump
                                                  : Script::Op::Quit;
            add(frame, op);
        } else {
            return fail("unknown command '" + cmd + "'");
        }
        return true;
    }
};

} // namespace

Script::Result Script::parse(std::istream& in) {
    Parser parser;
    std::optional<std::uint64_t> last;
    std::string text;
    while (std::getline(in, text)) {
        ++parser.line;
        // Cuts at the first '#' anywhere in the line, so no argument can contain one. The
        // recorder's "#@ frames" line is therefore blank to this parser.
        if (const auto hash = text.find('#'); hash != std::string::npos)
            text.erase(hash);
        const auto words = splitWords(text);
        if (words.empty())
            continue;
        if (!parser.command(words))
            return {std::nullopt, parser.error};
        // A command that succeeded has added at least one step, so back() is valid.
        const auto frame = parser.steps.back().frame;
        // The last command's own frame, not the release a tap or swipe adds.
        const auto commandFrame = (words[1] == "tap" || words[1] == "swipe") ? frame - 1 : frame;
        // Lines may come in any order, hence the maximum: frame 30 followed by frame 10 leaves 30.
        // A tap at 20 ends in a step at 21 and counts as 20.
        last = last ? std::max(*last, commandFrame) : commandFrame;
    }
    Script script;
    script.m_steps = std::move(parser.steps);
    // Must be stable: a plain sort could put a swipe's up before its move. Steps of one frame stay
    // in file order, so a tap's release in frame 11 comes before a "11 down" written on a later
    // line.
    std::stable_sort(script.m_steps.begin(), script.m_steps.end(),
                     [](const Step& a, const Step& b) { return a.frame < b.frame; });
    script.m_lastCommand = last;
    return {std::move(script), {}};
}

Script::Result Script::parseText(const std::string& text) {
    std::istringstream in(text);
    return parse(in);
}

namespace {

// Nine significant digits give every float back exactly from its text.
std::string coordinateText(float value) {
    // Ample room: the longest finite result, such as -1.23456789e-38, has 15 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The inverse of the comparisons in Parser::command(); a word changed in one must change in the
// other. Null for Screenshot and for a value outside the enum.
const char* nameOf(Script::Op op) {
    switch (op) {
    case Script::Op::Down:
        return "down";
    case Script::Op::Move:
        return "move";
    case Script::Op::Up:
        return "up";
    case Script::Op::Cancel:
        return "cancel";
    case Script::Op::Back:
        return "back";
    case Script::Op::Background:
        return "background";
    case Script::Op::Foreground:
        return "foreground";
    case Script::Op::Dump:
        return "dump";
    case Script::Op::Quit:
        return "quit";
    case Script::Op::Screenshot:
        break;
    }
    return nullptr;
}

} // namespace

// A down in frame 12 of finger 0 at (80, 920.5) gives "12 down 0 80 920.5".
std::optional<std::string> Script::lineOf(const Step& step) {
    const char* name = nameOf(step.op);
    if (!name)
        return std::nullopt;
    std::string line = std::to_string(step.frame) + ' ' + name;
    switch (step.op) {
    case Op::Down:
    case Op::Move:
    case Op::Up:
    case Op::Cancel:
        line += ' ' + std::to_string(step.finger) + ' ' + coordinateText(step.point.x) + ' ' +
                coordinateText(step.point.y);
        break;
    // The other commands end after their name, since the parser refuses any argument to them.
    default:
        break;
    }
    return line;
}
