/*
 * Takes over the trace's sink and keeps its lines as text, guarded by a mutex because writers may
 * be on other threads. Unlike LogCapture it passes nothing on and puts no earlier sink back.
 */
#include "tests/support/TraceCapture.hpp"

#include "engine/Trace.hpp"

namespace testsupport {

TraceCapture::TraceCapture() {
    engine::Trace::setFrame(0);
    engine::Trace::setSink([this](const std::string& line) {
        const std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    });
}

TraceCapture::~TraceCapture() {
    engine::Trace::setSink({});
}

std::vector<std::string> TraceCapture::lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<std::string> TraceCapture::eventLines(const std::string& event) const {
    // Compares raw text, without spaces around the colon. The closing quote keeps "sound" from
    // matching "soundOff".
    const std::string marker = "\"event\":\"" + event + "\"";
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> found;
    for (const std::string& line : m_lines) {
        if (line.find(marker) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

void TraceCapture::clear() {
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace testsupport
