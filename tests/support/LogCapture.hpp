#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.hpp"

namespace testsupport {

// The log's lines while it lives, kept off the terminal; the sink it found is
// back afterwards. Captures nest: an outer one sees the lines of an inner one
// too. Lines may come from any thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] std::vector<std::string> lines() const;
    [[nodiscard]] std::size_t size() const;
    // How many lines contain `part`.
    [[nodiscard]] int count(const std::string& part) const;
    // Whether one line is exactly `line`.
    [[nodiscard]] bool has(const std::string& line) const;
    // The lines that start with `prefix`, in order.
    [[nodiscard]] std::vector<std::string> matching(const std::string& prefix) const;
    void clear();

private:
    void add(const std::string& line);

    engine::Log::Sink m_old;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

} // namespace testsupport
