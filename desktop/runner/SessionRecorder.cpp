/*
 * Keeps a recording file open for the length of a run and appends to it with unbuffered system
 * calls. open() writes the header, and every later line goes through write().
 */
#include "desktop/runner/SessionRecorder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

SessionRecorder::~SessionRecorder() {
    close();
}

bool SessionRecorder::open(const std::string& path, const std::string& header, std::string& error) {
    close();
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    m_path = path;
    write(header);
    return true;
}

void SessionRecorder::record(const Script::Step& step) {
    if (const auto line = Script::lineOf(step))
        write(*line + '\n');
}

void SessionRecorder::recordFrameLimit(std::uint64_t frames) {
    write("#@ frames " + std::to_string(frames) + '\n');
}

void SessionRecorder::write(const std::string& text) {
    // Without an open file this does nothing, so callers need not check first.
    if (m_fd < 0)
        return;
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, at, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a full disk: the run goes on without the rest
        // The kernel may take only part of the text; the loop sends the remainder.
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

void SessionRecorder::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close() harmless, as when the destructor follows one.
    m_fd = -1;
}
