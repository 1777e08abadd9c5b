#include "engine/Log.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/Trace.hpp"

namespace engine {

namespace {

// Never destroyed: stores and clients closing at exit may still log.
struct SinkState {
    std::mutex mutex;
    Log::Sink sink;
    Log::Sink detailSink;
};

SinkState& sinkState() {
    static auto* state = new SinkState();
    return *state;
}

void writeToStderr(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// One pass that grows its buffer: measuring first into a small one costs the
// C library a slow path for every byte past it, which a reply's text of
// megabytes turns into frames.
std::string formatLine(const char* format, va_list args) {
    char* formatted = nullptr;
    const int length = vasprintf(&formatted, format, args);
    if (length < 0) {
        return format;
    }
    const std::unique_ptr<char, decltype(&std::free)> owned(formatted, &std::free);
    return std::string(formatted, static_cast<std::size_t>(length));
}

// --- secrets ------------------------------------------------------------------

constexpr const char* kMask = "****";

// A longer line (one carrying a hostile reply's text) is cut to this, its
// length named: masking and tracing all of it would cost frames.
constexpr std::size_t kMaxLineBytes = 16 * 1024;

// One written form of a secret: its bytes, then up to `padding` '=' that a
// writer may also have dropped (Base64 padding).
struct SecretForm {
    std::string bytes;
    int padding = 0;
};

// Never destroyed, like the sink state; `any` spares unmasked lines the lock.
struct SecretState {
    std::mutex mutex;
    std::map<std::string, std::vector<SecretForm>> forms; // by the name it was set under
    std::atomic<bool> any{false};
};

SecretState& secretState() {
    static auto* state = new SecretState();
    return *state;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Without padding; a last partial group is filled with zero bits.
std::string base64(const std::string& bytes, const char* alphabet) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : bytes) {
        bits = bits << 8 | static_cast<unsigned char>(c);
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += alphabet[bits >> count & 63];
        }
    }
    if (count > 0) {
        out += alphabet[bits << (6 - count) & 63];
    }
    return out;
}

// The characters of the Base64 of a text that holds the secret `skip` bytes
// after a group boundary (0, 1 or 2) that depend on the secret's bytes alone,
// whatever comes before and after it.
std::string base64Inside(const std::string& secret, std::size_t skip, const char* alphabet) {
    const std::string encoded = base64(std::string(skip, '\0') + secret, alphabet);
    const std::size_t firstBit = 8 * skip;
    const std::size_t endBit = 8 * (skip + secret.size());
    const std::size_t first = (firstBit + 5) / 6;
    const std::size_t end = endBit / 6;
    return end > first ? encoded.substr(first, end - first) : std::string();
}

// The secret itself; its Base64 as a Basic header carries it (a last partial
// group filled with zero bits, then its padding); and the Base64 of any text
// that holds it, at each of the three alignments and in both alphabets.
std::vector<SecretForm> formsOf(const std::string& secret) {
    std::vector<SecretForm> forms{{secret, 0}};
    std::string whole = base64(secret, kBase64);
    const int padding = static_cast<int>((4 - whole.size() % 4) % 4);
    forms.push_back({std::move(whole), padding});
    for (const char* alphabet : {kBase64, kBase64Url}) {
        for (std::size_t skip = 0; skip < 3; ++skip) {
            std::string inside = base64Inside(secret, skip, alphabet);
            const bool known = std::any_of(forms.begin(), forms.end(), [&](const SecretForm& form) {
                return form.bytes == inside;
            });
            if (!inside.empty() && !known) {
                forms.push_back({std::move(inside), 0});
            }
        }
    }
    return forms;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isHexOf(const std::string& text, std::size_t at, unsigned value) {
    if (at + 1 >= text.size()) {
        return false;
    }
    const int high = hexDigit(text[at]);
    const int low = hexDigit(text[at + 1]);
    return high >= 0 && low >= 0 && static_cast<unsigned>(high << 4 | low) == value;
}

// The ways a byte of a secret may be written: as itself; as %XX in either
// case, once or twice over (%25XX); after a backslash as JSON writes quotes,
// backslashes and slashes; or, for an ASCII byte, as JSON's six-character
// escape ("\\u0041" for "A").
enum class Spelling { Plain, Percent, PercentTwice, Escaped, Unicode };

constexpr Spelling kSpellings[] = {Spelling::Plain, Spelling::Percent, Spelling::PercentTwice,
                                   Spelling::Escaped, Spelling::Unicode};

// The length of `text` at `at` that writes `byte` the given way; 0 when it
// does not.
std::size_t spelledLength(const std::string& text, std::size_t at, char byte, Spelling way) {
    if (at >= text.size()) {
        return 0;
    }
    const auto value = static_cast<unsigned char>(byte);
    switch (way) {
    case Spelling::Plain:
        return text[at] == byte ? 1 : 0;
    case Spelling::Percent:
        return text[at] == '%' && isHexOf(text, at + 1, value) ? 3 : 0;
    case Spelling::PercentTwice:
        return text[at] == '%' && isHexOf(text, at + 1, '%') && isHexOf(text, at + 3, value) ? 5
                                                                                             : 0;
    case Spelling::Escaped:
        if (byte != '/' && byte != '"' && byte != '\\') {
            return 0;
        }
        return text[at] == '\\' && at + 1 < text.size() && text[at + 1] == byte ? 2 : 0;
    case Spelling::Unicode:
        return value < 0x80 && text[at] == '\\' && at + 5 < text.size() && text[at + 1] == 'u' &&
                       isHexOf(text, at + 2, 0) && isHexOf(text, at + 4, value)
                   ? 6
                   : 0;
    }
    return 0;
}

// Where the longest occurrence of `form` that starts at `from` ends, or npos.
// A '%' or a backslash of the secret can be read in two ways ("%25" is either
// the byte itself followed by "25" or its encoding): all candidate ends are
// followed together, so the work stays bounded whatever the text holds.
std::size_t occurrenceEnd(const std::string& text, std::size_t from, const SecretForm& form,
                          std::vector<std::size_t>& ends, std::vector<std::size_t>& next) {
    ends.assign(1, from);
    for (const char byte : form.bytes) {
        next.clear();
        for (const std::size_t at : ends) {
            for (const Spelling way : kSpellings) {
                const std::size_t length = spelledLength(text, at, byte, way);
                if (length > 0 && std::find(next.begin(), next.end(), at + length) == next.end()) {
                    next.push_back(at + length);
                }
            }
        }
        if (next.empty()) {
            return std::string::npos;
        }
        ends.swap(next);
    }
    std::size_t end = *std::max_element(ends.begin(), ends.end());
    for (int pad = 0; pad < form.padding; ++pad) {
        std::size_t length = 0;
        for (const Spelling way : kSpellings) {
            length = std::max(length, spelledLength(text, end, '=', way));
        }
        if (length == 0) {
            break;
        }
        end += length;
    }
    return end;
}

// `text` with every occurrence of a secret masked, as far as the first
// `limit` bytes of the result (it may run a little past them); nullopt when
// that part holds none. Every byte of the text that reaches the result has
// been looked at as the start of an occurrence, so a cut result shows no part
// of one.
std::optional<std::string> masked(const SecretState& state, const std::string& text,
                                  std::size_t limit) {
    // The bytes an occurrence can start with; the rest of a line is passed
    // over at one look a byte.
    std::array<bool, 256> starts{};
    starts[static_cast<unsigned char>('%')] = true;
    starts[static_cast<unsigned char>('\\')] = true;
    for (const auto& entry : state.forms) {
        for (const SecretForm& form : entry.second) {
            starts[static_cast<unsigned char>(form.bytes.front())] = true;
        }
    }
    std::vector<std::size_t> ends;
    std::vector<std::size_t> next;
    std::string result;
    std::size_t copied = 0; // text before this is in `result`
    bool changed = false;
    for (std::size_t at = 0; at < text.size() && result.size() + (at - copied) < limit;) {
        if (!starts[static_cast<unsigned char>(text[at])]) {
            ++at;
            continue;
        }
        std::size_t end = std::string::npos;
        for (const auto& entry : state.forms) {
            for (const SecretForm& form : entry.second) {
                const std::size_t found = occurrenceEnd(text, at, form, ends, next);
                if (found != std::string::npos && (end == std::string::npos || found > end)) {
                    end = found;
                }
            }
        }
        if (end == std::string::npos) {
            ++at;
            continue;
        }
        result.append(text, copied, at - copied);
        result += kMask;
        at = copied = end;
        changed = true;
    }
    if (!changed) {
        return std::nullopt;
    }
    result.append(text, copied, limit - std::min(limit, result.size()));
    return result;
}

// --- control characters -------------------------------------------------------

// C0 controls and DEL, one byte each, and the C1 controls as UTF-8 writes
// them (C2 80 … C2 9F): what a terminal would act on instead of showing.
std::size_t controlLength(const std::string& text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
        return 1;
    }
    if (byte == 0xC2 && at + 1 < text.size()) {
        const auto second = static_cast<unsigned char>(text[at + 1]);
        return second >= 0x80 && second <= 0x9F ? 2 : 0;
    }
    return 0;
}

// Each byte of a control character becomes "\xHH", so that a line from
// outside input cannot move the cursor, retitle or clear the terminal it is
// shown on, nor start a line of its own in the log file.
void escapeControls(std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = controlLength(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        escaped.append(text, copied, at - copied);
        for (std::size_t i = at; i < at + length; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 15];
        }
        at = copied = at + length;
    }
    if (copied > 0) {
        escaped.append(text, copied);
        text = std::move(escaped);
    }
}

} // namespace

void Log::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatLine(format, args);
    va_end(args);
    write(text, false);
}

void Log::detail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatLine(format, args);
    va_end(args);
    write(text, true);
}

void Log::untraced(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatLine(format, args);
    va_end(args);
    write(text, false, false);
}

void Log::line(const std::string& text) {
    write(text, false);
}

void Log::write(const std::string& rawText, bool isDetail, bool traced) {
    // Masked before anything sees it: a reply may echo the credential.
    std::string text;
    if (rawText.size() > kMaxLineBytes) {
        text = maskedPrefix(rawText, kMaxLineBytes) + " (" + std::to_string(rawText.size()) +
               " bytes, first " + std::to_string(kMaxLineBytes) + " shown)";
    } else {
        text = rawText;
        maskSecrets(text);
    }
    escapeControls(text);
    Sink sink;
    {
        const std::lock_guard lock(sinkState().mutex);
        sink = isDetail && sinkState().detailSink ? sinkState().detailSink : sinkState().sink;
    }
    // Called outside the lock so that a sink may log or trace itself.
    if (sink) {
        sink(text);
    } else {
        writeToStderr(text);
    }
    if (traced && Trace::isEnabled()) {
        Trace::emit("log", nlohmann::ordered_json{{"text", text}});
    }
}

Log::Sink Log::setSink(Sink sink) {
    const std::lock_guard lock(sinkState().mutex);
    Sink old = std::move(sinkState().sink);
    sinkState().sink = std::move(sink);
    return old;
}

Log::Sink Log::setDetailSink(Sink sink) {
    const std::lock_guard lock(sinkState().mutex);
    Sink old = std::move(sinkState().detailSink);
    sinkState().detailSink = std::move(sink);
    return old;
}

void Log::setSecret(const std::string& name, const std::string& value) {
    SecretState& state = secretState();
    const std::lock_guard lock(state.mutex);
    if (value.empty()) {
        state.forms.erase(name);
    } else {
        state.forms[name] = formsOf(value);
    }
    state.any = !state.forms.empty();
}

void Log::maskSecrets(std::string& text) {
    SecretState& state = secretState();
    if (!state.any) {
        return;
    }
    const std::lock_guard lock(state.mutex);
    if (std::optional<std::string> result = masked(state, text, std::string::npos)) {
        text = std::move(*result);
    }
}

std::string Log::maskedPrefix(const std::string& text, std::size_t maxBytes) {
    std::string result;
    SecretState& state = secretState();
    if (state.any) {
        const std::lock_guard lock(state.mutex);
        result = masked(state, text, maxBytes).value_or(std::string());
    }
    if (result.empty()) {
        result = text.substr(0, maxBytes);
    }
    if (result.size() > maxBytes) {
        result.resize(maxBytes);
    }
    return result;
}

} // namespace engine
