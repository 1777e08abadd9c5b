#pragma once

#include <string>

namespace engine {

// Where the log goes on the system the game runs on. A phone discards
// standard error: there the lines go to the system log through its library's
// __android_log_write, which is looked up when the sink is installed, so that
// nothing but a phone needs that library. Where it is missing (the desktop),
// nothing changes and the lines stay on standard error.
class SystemLogSink {
public:
    static constexpr const char* kLibrary = "liblog.so";
    // The system log's priorities for the log's lines and its detail lines.
    static constexpr int kInfoPriority = 4;
    static constexpr int kDebugPriority = 3;

    // Makes the system log the log's sink (and detail sink), each line
    // tagged `tag`, when `library` loads and has the function; answers
    // whether it did. The library stays loaded for the process.
    static bool install(const std::string& tag, const std::string& library = kLibrary);
};

} // namespace engine
