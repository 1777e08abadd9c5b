#include "desktop/runner/CrashReport.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "engine/Immortal.hpp"
#include "engine/Trace.hpp"

namespace {

constexpr std::size_t kRingBytes = 64 * 1024;
// The report's texts, prepared by arm(): nothing is allocated at the crash.
constexpr std::size_t kTextBytes = 8 * 1024;

struct Prepared {
    std::array<char, kTextBytes> tracePath{};
    std::array<char, kTextBytes> message{};
    std::size_t messageLength = 0;
    int recordingFd = -1;
};

// Never destroyed, so that a crash at exit still finds them.
struct State {
    std::mutex ringMutex;
    std::array<char, kRingBytes> ring{};
    std::size_t ringEnd = 0;    // where the next byte goes
    std::uint64_t ringFill = 0; // bytes ever written
    Prepared prepared;
    std::atomic<bool> armed{false};
    // Only a report with a file for them keeps the trace's lines.
    std::atomic<bool> keepsTrace{false};
    std::atomic<bool> reported{false};
};

State& state() {
    static engine::Immortal<State> s;
    return s.get();
}

void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

// Decimal digits without the C library's formatting, which a handler may
// not call.
void writeNumber(int fd, std::uint64_t value) {
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && at > 0);
    writeAll(fd, digits + at, sizeof digits - at);
}

// The ring from its oldest whole line on.
void writeTraceTail(State& s) {
    if (s.prepared.tracePath[0] == '\0')
        return;
    const int fd =
        ::open(s.prepared.tracePath.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (s.ringFill <= kRingBytes) {
        writeAll(fd, s.ring.data(), s.ringEnd);
    } else {
        std::size_t start = s.ringEnd;
        // The line cut by the wrap is left out.
        while (start < kRingBytes && s.ring[start] != '\n')
            ++start;
        if (start < kRingBytes)
            writeAll(fd, s.ring.data() + start + 1, kRingBytes - start - 1);
        writeAll(fd, s.ring.data(), s.ringEnd);
    }
    ::close(fd);
}

void report(const char* what, int signal) {
    State& s = state();
    if (!s.armed.load() || s.reported.exchange(true))
        return;
    writeTraceTail(s);
    // The replay then stops right after the frame that crashed.
    const std::uint64_t frame = engine::Trace::getFrame();
    if (const int fd = s.prepared.recordingFd; fd >= 0) {
        writeText(fd, "# the run crashed in frame ");
        writeNumber(fd, frame);
        writeText(fd, "\n");
        writeNumber(fd, frame + 1);
        writeText(fd, " quit\n");
    }
    writeText(STDERR_FILENO, "tellumbo: crashed (");
    writeText(STDERR_FILENO, what);
    if (signal != 0) {
        writeText(STDERR_FILENO, " ");
        writeNumber(STDERR_FILENO, static_cast<std::uint64_t>(signal));
    }
    writeText(STDERR_FILENO, " in frame ");
    writeNumber(STDERR_FILENO, frame);
    writeText(STDERR_FILENO, ")");
    writeAll(STDERR_FILENO, s.prepared.message.data(), s.prepared.messageLength);
    writeText(STDERR_FILENO, "\n");
}

void onSignal(int number) {
    report("signal", number);
    // The handler was reset to the default on entry: raised again, the
    // signal ends the process as it would have without us.
    ::raise(number);
}

[[noreturn]] void onTerminate() {
    report("an exception nobody caught", 0);
    std::abort();
}

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Copies `text` into `out` cut to its size, always terminated.
template <std::size_t N> std::size_t copyInto(std::array<char, N>& out, const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(out.data(), text.data(), length);
    out[length] = '\0';
    return length;
}

std::string composeMessage(const std::string& tracePath, const std::string& recordingPath) {
    std::string text;
    if (!recordingPath.empty())
        text += ": its recording is " + recordingPath;
    if (!tracePath.empty())
        text +=
            std::string(recordingPath.empty() ? ": " : ", ") + "its last trace lines " + tracePath;
    if (!recordingPath.empty())
        text += "; replay it with: tellumbo --replay " + recordingPath + " --headless --trace -";
    return text;
}

} // namespace

void CrashReport::install() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (const int number : kFatalSignals)
            sigaction(number, &action, nullptr);
        std::set_terminate(onTerminate);
    });
}

void CrashReport::arm(const std::string& tracePath, int recordingFd,
                      const std::string& recordingPath) {
    State& s = state();
    s.armed = false;
    copyInto(s.prepared.tracePath, tracePath);
    s.prepared.messageLength =
        copyInto(s.prepared.message, composeMessage(tracePath, recordingPath));
    s.prepared.recordingFd = recordingFd;
    s.reported = false;
    s.keepsTrace = !tracePath.empty();
    s.armed = true;
}

void CrashReport::disarm() {
    State& s = state();
    s.armed = false;
    s.keepsTrace = false;
    s.prepared.recordingFd = -1;
    const std::lock_guard lock(s.ringMutex);
    s.ringEnd = 0;
    s.ringFill = 0;
}

void CrashReport::keepTraceLine(const std::string& line) {
    State& s = state();
    if (!s.keepsTrace.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(s.ringMutex);
    const auto put = [&s](const char* bytes, std::size_t length) {
        // A line longer than the ring keeps only its end, which the report
        // leaves out as a cut line.
        if (length > kRingBytes) {
            bytes += length - kRingBytes;
            length = kRingBytes;
        }
        const std::size_t first = std::min(length, kRingBytes - s.ringEnd);
        std::memcpy(s.ring.data() + s.ringEnd, bytes, first);
        std::memcpy(s.ring.data(), bytes + first, length - first);
        s.ringEnd = (s.ringEnd + length) % kRingBytes;
        s.ringFill += length;
    };
    put(line.data(), line.size());
    put("\n", 1);
}
