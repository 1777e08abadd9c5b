/*
 * Takes over the trace's sink and keeps its lines as parsed JSON objects rather than text. Lines
 * from the live sink and from parseLines go through the same parser, which fails the running test
 * on a malformed one. The queries build on each other: events() filters copies under the lock, and
 * the sound and log helpers work on those copies without holding it.
 */
#include "tests/support/TraceRecorder.hpp"

#include <algorithm>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/Trace.hpp"

namespace testsupport {

namespace {

std::optional<nlohmann::json> parsedLine(const std::string& line) {
    // With exceptions turned off, a syntax error gives a discarded value, which the check below
    // catches.
    nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_discarded() || !event.is_object()) {
        // The test is marked failed but goes on, and the line is left out of the result.
        ADD_FAILURE() << "not a JSON object line: " << line.substr(0, 200);
        return std::nullopt;
    }
    return event;
}

} // namespace

TraceRecorder::TraceRecorder() {
    engine::Trace::setFrame(0);
    engine::Trace::setSink([this](const std::string& line) { add(line); });
}

TraceRecorder::~TraceRecorder() {
    engine::Trace::setSink({});
}

std::vector<nlohmann::json> TraceRecorder::parseLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return parseLines(lines);
}

std::vector<nlohmann::json> TraceRecorder::parseLines(const std::vector<std::string>& lines) {
    std::vector<nlohmann::json> events;
    for (const std::string& line : lines) {
        if (auto event = parsedLine(line))
            events.push_back(std::move(*event));
    }
    return events;
}

void TraceRecorder::add(const std::string& line) {
    // Parsed before the lock is taken, so threads do not wait for each other's parsing.
    auto event = parsedLine(line);
    const std::lock_guard lock(m_mutex);
    if (event)
        m_events.push_back(std::move(*event));
}

std::vector<nlohmann::json> TraceRecorder::all() const {
    const std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<nlohmann::json> TraceRecorder::events(const std::string& event) const {
    const std::lock_guard lock(m_mutex);
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& e : m_events) {
        // An object without an "event" key counts as having an empty one instead of throwing.
        if (e.value("event", "") == event)
            found.push_back(e);
    }
    return found;
}

std::vector<std::string> TraceRecorder::soundOps() const {
    std::vector<std::string> ops;
    for (const nlohmann::json& e : events("sound")) {
        std::string op = e.value("op", "");
        // An event with op "playEff" and file "a.mp3" becomes "playEff a.mp3"; one without a file
        // is its op alone.
        if (e.contains("file"))
            op += " " + e.value("file", "");
        ops.push_back(op);
    }
    return ops;
}

int TraceRecorder::effectCount(const std::string& file) const {
    const std::vector<std::string> ops = soundOps();
    // Relies on the "op file" form that soundOps() builds and compares whole strings, so `file`
    // must be exactly as traced.
    return static_cast<int>(std::count(ops.begin(), ops.end(), "playEff " + file));
}

std::vector<std::string> TraceRecorder::logTexts() const {
    std::vector<std::string> texts;
    for (const nlohmann::json& e : events("log"))
        texts.push_back(e.value("text", ""));
    return texts;
}

bool TraceRecorder::logged(const std::string& text) const {
    const std::vector<std::string> texts = logTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void TraceRecorder::clear() {
    const std::lock_guard lock(m_mutex);
    m_events.clear();
}

} // namespace testsupport
