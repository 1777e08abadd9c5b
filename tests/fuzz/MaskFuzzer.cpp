// Masking of the service credential, the way a reply may echo it: any text
// with the credential or its password spliced in, written one of the ways the
// log masks, never shows it, neither masked whole, nor cut to a prefix, nor
// through a log line.
//
// Input: a byte choosing how the secret is written, one choosing where it
// goes, one for the cut of the prefix, then the text. The writing of each
// byte of the secret (as itself, %XX once or twice, JSON's \u00XX) takes
// further bits from the text, so mixed writings are tried too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Log.hpp"
#include "online/AppSettings.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

namespace {

constexpr const char* kCredential = "fuzz-user:fuzz-S3cret";
constexpr const char* kPassword = "fuzz-S3cret";

// Written here again rather than shared with the log: the target checks the
// log's Base64, so it must not lean on it.
std::string base64(const std::string& bytes, bool urlSafe) {
    const char* alphabet = urlSafe
                               ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                               : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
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

std::string hexByte(unsigned char byte, bool lower) {
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 15]};
}

// The secret with each byte written as `choice` picks (cycled through).
std::string spelled(const std::string& secret, const std::string& choice) {
    std::string out;
    for (std::size_t i = 0; i < secret.size(); ++i) {
        const auto byte = static_cast<unsigned char>(secret[i]);
        const unsigned pick =
            choice.empty() ? 0 : static_cast<unsigned char>(choice[i % choice.size()]);
        switch (pick % 5) {
        case 0:
            out += secret[i];
            break;
        case 1:
            out += "%" + hexByte(byte, pick & 8);
            break;
        case 2:
            out += "%25" + hexByte(byte, pick & 8);
            break;
        case 3:
            out += "\\u00" + hexByte(byte, pick & 8);
            break;
        default:
            out += "%" + hexByte(byte, false);
            break;
        }
    }
    return out;
}

// What is spliced into the text, and the part of it that must never show.
struct Splice {
    std::string text;
    std::string core;
};

// Base64 of `before` + secret + "!", as a writer that encodes a whole text
// does; its core is the run of characters that depend on the secret alone.
Splice encodedInside(const std::string& secret, const std::string& before, bool urlSafe) {
    const std::string encoded = base64(before + secret + "!", urlSafe);
    const std::size_t first = (8 * before.size() + 5) / 6;
    const std::size_t end = 8 * (before.size() + secret.size()) / 6;
    return {encoded, encoded.substr(first, end - first)};
}

Splice spliceOf(unsigned how, const std::string& text) {
    const std::string secret = how & 1 ? kPassword : kCredential;
    switch (how / 2 % 3) {
    case 0: {
        std::string written = spelled(secret, text);
        return {written, written};
    }
    case 1:
        return encodedInside(secret, text.substr(0, how / 6 % 3), how & 64);
    default:
        return {secret, secret};
    }
}

void check(const std::string& shown, const Splice& splice, const char* where) {
    if (shown.find(splice.core) != std::string::npos ||
        shown.find(kPassword) != std::string::npos) {
        std::fprintf(stderr, "spliced: %s\nshown: %s\n", splice.text.c_str(), shown.c_str());
        fuzzsupport::broken(where);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        fuzzsupport::quietLog();
        AppSettings::instance().set(AppSettings::kServiceCredential, kCredential);
        return true;
    }();
    (void)ready;
    if (size < 3) {
        return 0;
    }
    const unsigned how = data[0];
    std::string text = fuzzsupport::textOf(data + 3, size - 3);
    const Splice splice = spliceOf(how, text);
    text.insert(text.size() == 0 ? 0 : data[1] % (text.size() + 1), splice.text);

    std::string masked = text;
    engine::Log::maskSecrets(masked);
    check(masked, splice, "the secret shows in the masked text");
    check(engine::Log::maskedPrefix(text, data[2] * 16u), splice,
          "the secret shows in a masked prefix");
    std::string logged;
    const engine::Log::Sink old =
        engine::Log::setSink([&](const std::string& line) { logged = line; });
    engine::Log::line(text);
    engine::Log::setSink(old);
    check(logged, splice, "the secret shows in a log line");
    return 0;
}
