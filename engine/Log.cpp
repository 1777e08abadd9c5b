#include "engine/Log.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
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

// --- secrets ------------------------------------------------------------------

constexpr const char* kMask = "****";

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

std::string base64(const std::string& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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

std::vector<SecretForm> formsOf(const std::string& secret) {
    std::string encoded = base64(secret);
    const int padding = static_cast<int>((4 - encoded.size() % 4) % 4);
    return {{secret, 0}, {std::move(encoded), padding}};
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

// The ways a byte of a secret may be written: as itself, as %XX in either
// case, or after a backslash as JSON writes quotes, backslashes and slashes.
enum class Spelling { Plain, Percent, Escaped };

// The length of `text` at `at` that writes `byte` the given way; 0 when it
// does not.
std::size_t spelledLength(const std::string& text, std::size_t at, char byte, Spelling way) {
    if (at >= text.size()) {
        return 0;
    }
    switch (way) {
    case Spelling::Plain:
        return text[at] == byte ? 1 : 0;
    case Spelling::Percent:
        if (text[at] == '%' && at + 2 < text.size()) {
            const int high = hexDigit(text[at + 1]);
            const int low = hexDigit(text[at + 2]);
            if (high >= 0 && low >= 0 && static_cast<char>(high << 4 | low) == byte) {
                return 3;
            }
        }
        return 0;
    case Spelling::Escaped:
        if (byte != '/' && byte != '"' && byte != '\\') {
            return 0;
        }
        return text[at] == '\\' && at + 1 < text.size() && text[at + 1] == byte ? 2 : 0;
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
            for (const Spelling way : {Spelling::Plain, Spelling::Percent, Spelling::Escaped}) {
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
        std::size_t length = spelledLength(text, end, '=', Spelling::Plain);
        if (length == 0) {
            length = spelledLength(text, end, '=', Spelling::Percent);
        }
        if (length == 0) {
            break;
        }
        end += length;
    }
    return end;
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

void Log::line(const std::string& text) {
    write(text, false);
}

void Log::write(const std::string& rawText, bool isDetail) {
    // Masked before anything sees it: a reply may echo the credential.
    std::string text = rawText;
    maskSecrets(text);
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
    std::string masked;
    std::size_t copied = 0; // text before this is in `masked`
    bool changed = false;
    for (std::size_t at = 0; at < text.size();) {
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
        masked.append(text, copied, at - copied);
        masked += kMask;
        at = copied = end;
        changed = true;
    }
    if (changed) {
        masked.append(text, copied);
        text = std::move(masked);
    }
}

} // namespace engine
