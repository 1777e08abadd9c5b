#pragma once

#include <functional>
#include <string>

namespace engine {

// The one diagnostic log. Lines go to the sink (stderr by default) and to the
// trace as `log` events. Transitions and failures only; never every frame,
// never a secret.
class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    // printf-style; the line carries no newline.
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void line(const std::string& text);
    // Replaces the sink; an empty function restores stderr. Returns the old one.
    static Sink setSink(Sink sink);
};

} // namespace engine
