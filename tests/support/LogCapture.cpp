/*
 * Puts a sink of its own in the engine's log, stores the lines that arrive and passes them on to
 * the sink it replaced. The mutex guards the stored lines, and queries return copies or counts
 * taken under it.
 */
#include "tests/support/LogCapture.hpp"

#include <algorithm>

namespace testsupport {

LogCapture::LogCapture() {
    m_old = engine::Log::setSink([this](const std::string& line) { add(line); });
}

LogCapture::~LogCapture() {
    // Nested captures must end in reverse order, or this would put back a sink whose capture is
    // gone.
    engine::Log::setSink(m_old);
}

void LogCapture::add(const std::string& line) {
    {
        // The lock ends before the old sink is called, so that sink may query this capture without
        // deadlock.
        const std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
    }
    if (m_old)
        m_old(line);
}

std::vector<std::string> LogCapture::lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

std::size_t LogCapture::size() const {
    const std::lock_guard lock(m_mutex);
    return m_lines.size();
}

int LogCapture::count(const std::string& part) const {
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [&](const auto& line) {
        return line.find(part) != std::string::npos;
    }));
}

bool LogCapture::has(const std::string& line) const {
    const std::lock_guard lock(m_mutex);
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

std::vector<std::string> LogCapture::matching(const std::string& prefix) const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> found;
    for (const std::string& line : m_lines) {
        // Searching backwards from position 0 can match only at the start.
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    }
    return found;
}

void LogCapture::clear() {
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace testsupport
