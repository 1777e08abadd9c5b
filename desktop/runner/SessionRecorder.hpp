#pragma once

#include <cstdint>
#include <string>

#include "desktop/runner/Script.hpp"

// Writes a run's recording as it goes: the header at the start, then every
// input as a script line at the frame it is applied in, each line handed to
// the kernel as it is written, so that a run that crashes or is killed
// leaves every input it took. Owns the file descriptor; the crash report
// appends its last line through it (fd()).
class SessionRecorder {
public:
    SessionRecorder() = default;
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Creates or empties `path` and writes `header`; false (with `error` set
    // to the system's reason) when the file cannot be written.
    bool open(const std::string& path, const std::string& header, std::string& error);
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] const std::string& path() const { return m_path; }
    // -1 when not open.
    [[nodiscard]] int fd() const { return m_fd; }
    // Steps without a line of their own (screenshots) are left out.
    void record(const Script::Step& step);
    // A run that reached its frame limit: the replay runs as many frames
    // (a setting, as the trace's end line would differ after a quit).
    void recordFrameLimit(std::uint64_t frames);
    void close();

private:
    void write(const std::string& text);

    int m_fd = -1;
    std::string m_path;
};
