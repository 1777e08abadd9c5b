#include "engine/NumberText.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace engine {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the digits, point and exponent at the start of `s` as strtof
// takes them ("0x" already left out for hexadecimal), 0 for none. from_chars
// then reads exactly these, whatever it would make of a malformed exponent.
std::size_t digitsLength(std::string_view s, bool hex) {
    const auto isMantissaDigit = [hex](char c) { return hex ? isHexDigit(c) : isDigit(c); };
    std::size_t n = 0;
    std::size_t digits = 0;
    for (; n < s.size() && isMantissaDigit(s[n]); ++n)
        ++digits;
    if (n < s.size() && s[n] == '.')
        for (++n; n < s.size() && isMantissaDigit(s[n]); ++n)
            ++digits;
    if (digits == 0)
        return 0;
    const char mark = hex ? 'p' : 'e';
    if (n < s.size() && (s[n] == mark || s[n] == mark - ('a' - 'A'))) {
        std::size_t e = n + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        if (e < s.size() && isDigit(s[e])) {
            while (e < s.size() && isDigit(s[e]))
                ++e;
            n = e;
        }
    }
    return n;
}

// "0x" and a hexadecimal digit, before or after the point; "0xnan" and
// "0x." are the number 0 followed by letters, as for strtof.
bool startsHexNumber(std::string_view s) {
    if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return false;
    return isHexDigit(s[2]) || (s[2] == '.' && s.size() > 3 && isHexDigit(s[3]));
}

// from_chars leaves the value alone when it is out of range, where strtof
// gives ±infinity or ±0. Which one, the number's rough size says: its digits
// before the point (or, negative, the zeros after it) plus its exponent, in
// decimal digits or for hexadecimal in bits. Out of float's range the size
// is far from 0, so its sign alone decides.
float outOfRangeValue(std::string_view number, bool hex) {
    const long digitScale = hex ? 4 : 1;
    const auto isMantissaDigit = [hex](char c) { return hex ? isHexDigit(c) : isDigit(c); };
    std::size_t n = 0;
    while (n < number.size() && number[n] == '0')
        ++n;
    long size = 0;
    for (; n < number.size() && isMantissaDigit(number[n]); ++n)
        size += digitScale;
    if (size == 0 && n < number.size() && number[n] == '.')
        for (++n; n < number.size() && number[n] == '0'; ++n)
            size -= digitScale;
    const std::size_t mark = number.find_first_of(hex ? "pP" : "eE");
    long exponent = 0;
    if (mark != std::string_view::npos) {
        std::size_t e = mark + 1;
        const bool negative = e < number.size() && number[e] == '-';
        if (e < number.size() && (number[e] == '+' || number[e] == '-'))
            ++e;
        for (; e < number.size() && isDigit(number[e]); ++e)
            exponent = std::min(exponent * 10 + (number[e] - '0'), 1'000'000L);
        if (negative)
            exponent = -exponent;
    }
    return size + exponent > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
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
    const bool hex = startsHexNumber(rest);
    float value = 0.0f;
    std::from_chars_result result{};
    if (hex) {
        const std::string_view digits = rest.substr(2);
        result = std::from_chars(digits.data(), digits.data() + digitsLength(digits, true), value,
                                 std::chars_format::hex);
    } else if (const std::size_t length = digitsLength(rest, false); length > 0) {
        result = std::from_chars(rest.data(), rest.data() + length, value);
    } else {
        // Letters: infinity and NaN.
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

std::optional<long long> NumberText::parseInteger(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // strtoll reads digits alike in every locale; it needs a terminated copy.
    const std::string whole(text);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(whole.c_str(), &end, 10);
    if (errno != 0 || end != whole.c_str() + whole.size())
        return std::nullopt;
    return value;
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
