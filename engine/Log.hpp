#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace engine {

// The one diagnostic log. Lines go to the sink (stderr by default) and to the
// trace as `log` events. Transitions and failures only; never every frame,
// never a secret.
//
// Detail lines (each missing picture or sound by name) are for the log, not a
// person at a terminal: they go to the detail sink when one is set, else
// wherever the other lines go, and to the trace like any line.
class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    // printf-style; the line carries no newline. A line over 16 KiB is cut
    // to that, with its whole length named after it.
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void line(const std::string& text);
    static void detail(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A line about drawing the frames (a picture that does not decode, a
    // missing GL context): to the sink as any line, never to the trace, so
    // that a run traces the same whether or not anything draws it.
    static void untraced(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Replaces the sink; an empty function restores stderr. Returns the old one.
    static Sink setSink(Sink sink);
    // Replaces the detail sink; an empty function sends details to the sink.
    static Sink setDetailSink(Sink sink);

    // A secret no line may carry, set by whoever knows it (the settings, for
    // the service credential) and kept under `name`; an empty value forgets
    // it. Every line is masked before it reaches a sink or the trace: each
    // occurrence of a secret or of its Base64 (either alphabet, the secret at
    // any alignment within the encoded text), with any byte of it
    // percent-encoded once or twice (either case), backslash-escaped or
    // written as a JSON \u escape, becomes "****". Then every control
    // character left in the line is written as \xHH, so that a line holding
    // outside text cannot drive the terminal or split the log file.
    static void setSecret(const std::string& name, const std::string& value);
    // Masks `text` in place as lines are masked (the trace masks its lines too).
    static void maskSecrets(std::string& text);
    // The first `maxBytes` bytes of `text` once masked, looking at no more of
    // the text than that needs: for showing the start of a long text without
    // masking all of it, and without showing part of a secret at the cut.
    [[nodiscard]] static std::string maskedPrefix(const std::string& text, std::size_t maxBytes);

private:
    static void write(const std::string& rawText, bool isDetail, bool traced = true);
};

} // namespace engine
