#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testsupport {

// The trace's events as JSON while it lives, from frame 0, and what tests ask
// of them: one kind of event, the sound operations, the log's texts. The
// trace is off again afterwards; a line that is no JSON fails the test.
class TraceRecorder {
public:
    TraceRecorder();
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    // JSON Lines as a program's trace file or output holds them; a line that
    // is no JSON fails the test and is left out.
    [[nodiscard]] static std::vector<nlohmann::json> parseLines(const std::string& text);
    [[nodiscard]] static std::vector<nlohmann::json>
    parseLines(const std::vector<std::string>& lines);

    [[nodiscard]] std::vector<nlohmann::json> all() const;
    // The events named `event`, in order.
    [[nodiscard]] std::vector<nlohmann::json> events(const std::string& event) const;
    // Sound operations in order: "op file", or "op" where there is no file.
    [[nodiscard]] std::vector<std::string> soundOps() const;
    // How many effects played `file`.
    [[nodiscard]] int effectCount(const std::string& file) const;
    // The texts of the log events, in order.
    [[nodiscard]] std::vector<std::string> logTexts() const;
    [[nodiscard]] bool logged(const std::string& text) const;
    void clear();

private:
    void add(const std::string& line);

    mutable std::mutex m_mutex;
    std::vector<nlohmann::json> m_events;
};

} // namespace testsupport
