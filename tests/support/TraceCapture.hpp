#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// The trace's lines as written while it lives, from frame 0; the trace is off
// again afterwards. Lines may come from any thread.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    [[nodiscard]] std::vector<std::string> lines() const;
    // The lines of one event kind, in order.
    [[nodiscard]] std::vector<std::string> eventLines(const std::string& event) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace testsupport
