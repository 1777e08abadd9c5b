#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Numbers to and from text the same way whatever locale the process runs in:
// a host that calls setlocale (a desktop toolkit, a test harness) must not
// turn "320.5" into a refused script line or "1.0000" into "1,0000" in a
// file. Reading takes what strtof takes in the "C" locale: a sign, decimal or
// hexadecimal digits with an exponent, infinity and NaN.
class NumberText {
public:
    struct Scan {
        float value = 0.0f;     // as strtof gives it, ±infinity or ±0 out of range
        std::size_t length = 0; // characters taken; 0 when no number starts the text
        // false on overflow and underflow: beyond the largest float, or not
        // zero but below the smallest normal one (where strtof's ERANGE
        // depends on the CPU's way of detecting tininess)
        bool inRange = true;
    };

    // The number at the start of `text`.
    [[nodiscard]] static Scan scanFloat(std::string_view text);
    // `text` whole as a finite float within range, or nothing.
    [[nodiscard]] static std::optional<float> parseFinite(std::string_view text);
    // `text` whole as a decimal integer that a long long holds, as strtoll
    // reads it (an optional sign), or nothing.
    [[nodiscard]] static std::optional<long long> parseInteger(std::string_view text);

    // printf's "%.*f" and "%g" in the "C" locale.
    [[nodiscard]] static std::string fixed(double value, int decimals);
    [[nodiscard]] static std::string general(double value);
};

} // namespace engine
