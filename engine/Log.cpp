#include "engine/Log.hpp"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/Trace.hpp"

namespace engine {

namespace {

// Never destroyed: stores and clients closing at exit may still log.
struct SinkState {
    std::mutex mutex;
    Log::Sink sink;
};

SinkState& sinkState() {
    static auto* state = new SinkState();
    return *state;
}

void writeToStderr(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::string formatLine(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) {
        return format;
    }
    if (static_cast<std::size_t>(needed) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(needed));
    }
    std::vector<char> big(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<std::size_t>(needed));
}

} // namespace

void Log::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatLine(format, args);
    va_end(args);
    line(text);
}

void Log::line(const std::string& text) {
    Sink sink;
    {
        const std::lock_guard lock(sinkState().mutex);
        sink = sinkState().sink;
    }
    // Called outside the lock so that a sink may log or trace itself.
    if (sink) {
        sink(text);
    } else {
        writeToStderr(text);
    }
    if (Trace::isEnabled()) {
        Trace::emit("log", nlohmann::ordered_json{{"text", text}});
    }
}

Log::Sink Log::setSink(Sink sink) {
    const std::lock_guard lock(sinkState().mutex);
    Sink old = std::move(sinkState().sink);
    sinkState().sink = std::move(sink);
    return old;
}

} // namespace engine
