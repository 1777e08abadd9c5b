#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// Progress of a lab run on standard error: attempts done, attempts a second
// and the time left at that pace. On a terminal it is one line, rewritten in
// place a few times a second; into a file or a pipe a line every few
// seconds. Quiet prints nothing.
class LabProgress {
public:
    using Clock = std::chrono::steady_clock;
    using Writer = std::function<void(const std::string&)>;

    LabProgress(std::size_t total, bool quiet, bool terminal, Writer write);

    // Counts one attempt done.
    void advance();
    // The last line, whatever the throttle says.
    void finish();

    // "120/800 attempts, 85.2/s, 8 s left" (the clock's figures given).
    [[nodiscard]] static std::string line(std::size_t done, std::size_t total, double seconds);

private:
    void show(Clock::time_point now, bool last);

    std::size_t m_total;
    std::size_t m_done = 0;
    bool m_quiet;
    bool m_terminal;
    Writer m_write;
    Clock::time_point m_start;
    Clock::time_point m_lastShown;
};
