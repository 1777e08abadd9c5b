// A stand-in for a phone's system log library (liblog.so) for the tests: its
// one function appends "PRIORITY TAG: TEXT" as a line to the file that
// TELLUMBO_TEST_SYSTEM_LOG names, so that a test can read what the game sent
// to the system log. Nothing of a phone's own library is used: only the
// function's shape, which the game declares itself.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern "C" __attribute__((visibility("default"))) int
__android_log_write(int priority, const char* tag, const char* text) {
    const char* path = std::getenv("TELLUMBO_TEST_SYSTEM_LOG");
    if (path == nullptr)
        return -1;
    const std::string line =
        std::to_string(priority) + ' ' + (tag ? tag : "") + ": " + (text ? text : "") + '\n';
    // One write of the whole line in append mode: lines from several threads
    // do not interleave.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    return written < 0 ? -1 : static_cast<int>(written);
}
