#include "engine/NumberText.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace engine {

namespace {

bool startsWithHexPrefix(std::string_view s) {
    return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// from_chars leaves the value alone when it is out of range, where strtof
// gives ±infinity or ±0: which one, the exponent's sign says (a number too
// large or too small for double as well has one).
float outOfRangeValue(std::string_view number, bool hex) {
    double wide = 0.0;
    const auto format = hex ? std::chars_format::hex : std::chars_format::general;
    const auto [ptr, ec] =
        std::from_chars(number.data(), number.data() + number.size(), wide, format);
    (void)ptr;
    bool overflow = false;
    if (ec == std::errc()) {
        overflow = std::fabs(wide) > 1.0;
    } else {
        const std::size_t mark = number.find_first_of(hex ? "pP" : "eE");
        overflow =
            mark != std::string_view::npos && mark + 1 < number.size() && number[mark + 1] != '-';
    }
    return overflow ? std::numeric_limits<float>::infinity() : 0.0f;
}

} // namespace

NumberText::Scan NumberText::scanFloat(std::string_view text) {
    Scan scan;
    std::size_t at = 0;
    bool negative = false;
    // from_chars takes no '+' and no second sign; strtof takes one sign of either kind.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    std::string_view rest = text.substr(at);
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-'))
        return scan;
    bool hex = startsWithHexPrefix(rest);
    float value = 0.0f;
    std::from_chars_result result{};
    if (hex) {
        result = std::from_chars(rest.data() + 2, rest.data() + rest.size(), value,
                                 std::chars_format::hex);
        if (result.ec == std::errc::invalid_argument) {
            // "0x" with no digit after it is the number 0 followed by "x".
            hex = false;
            result = std::from_chars(rest.data(), rest.data() + 1, value);
        }
    } else {
        result = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    }
    if (result.ec == std::errc::invalid_argument)
        return scan;
    const std::string_view number(rest.data(), static_cast<std::size_t>(result.ptr - rest.data()));
    if (result.ec == std::errc::result_out_of_range) {
        value = outOfRangeValue(hex ? number.substr(2) : number, hex);
        scan.inRange = false;
    } else if (value != 0.0f && std::fabs(value) < std::numeric_limits<float>::min()) {
        scan.inRange = false;
    }
    scan.value = negative ? -value : value;
    scan.length = at + number.size();
    return scan;
}

std::optional<float> NumberText::parseFinite(std::string_view text) {
    const Scan scan = scanFloat(text);
    if (scan.length == 0 || scan.length != text.size() || !scan.inRange ||
        !std::isfinite(scan.value))
        return std::nullopt;
    return scan.value;
}

std::string NumberText::fixed(double value, int decimals) {
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string NumberText::general(double value) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace engine
