#include "engine/JsonReader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/Log.hpp"

namespace engine {

namespace {

// Deeper nesting than any reply we read is refused before parsing, so that a
// hostile reply cannot exhaust the stack of code that walks the tree.
constexpr int kMaxDepth = 256;

// Counts open brackets in one pass without recursion. Brackets inside strings are skipped, and a
// backslash shields the next character, so the quote in "a\"[" does not end the string early.
bool nestsTooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 256th open level still passes; the 257th is refused.
            if (++depth > kMaxDepth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            // Unbalanced closers may take the depth below zero; the parser rejects such text
            // afterwards.
            --depth;
        }
    }
    return false;
}

// The result points into the given tree, so it lasts only as long as that member does. Arrays,
// scalars and null count as having no members.
const nlohmann::json* member(const nlohmann::json& object, const std::string& name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(name);
    return found != object.end() ? &*found : nullptr;
}

// The whole text must be an optional sign and digits: "+42" gives 42, while "", "-", " 42" and
// "4.2" give nothing.
std::optional<long long> integerOfText(const std::string& text) {
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        start = 1;
    }
    if (start == text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    // from_chars takes no '+'.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    long long value = 0;
    // Digits alone do not ensure a fit: 9223372036854775808 is reported here as out of range.
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> integerOfDouble(double value) {
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // These checks must precede the cast, which is undefined for values out of range. The lower
    // bound is inclusive because -2^63 fits; 3.0 passes and 3.5 does not.
    if (!std::isfinite(value) || value != std::trunc(value) || value >= limit || value < -limit) {
        return std::nullopt;
    }
    return static_cast<long long>(value);
}

} // namespace

std::optional<nlohmann::json> JsonReader::parse(const std::string& text) {
    Reading reading = read(text);
    if (!reading.failure.empty()) {
        Log::line(reading.failure);
    }
    return std::move(reading.value);
}

JsonReader::Reading JsonReader::read(const std::string& text) {
    Reading reading;
    if (nestsTooDeep(text)) {
        reading.failure = "json parse failed (" + std::to_string(text.size()) +
                          " bytes): nesting deeper than " + std::to_string(kMaxDepth);
        return reading;
    }
    try {
        reading.value = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        reading.failure =
            "json parse failed (" + std::to_string(text.size()) + " bytes): " + error.what();
    }
    return reading;
}

// A member whose value is JSON null still counts as present.
bool JsonReader::hasMember(const nlohmann::json& object, const std::string& name) {
    return member(object, name) != nullptr;
}

std::optional<std::string> JsonReader::getString(const nlohmann::json& object,
                                                 const std::string& name) {
    const nlohmann::json* value = member(object, name);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<long long> JsonReader::getInteger(const nlohmann::json& object,
                                                const std::string& name) {
    const nlohmann::json* value = member(object, name);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Unsigned comes first because is_number_integer also accepts unsigned values, and would skip
    // the range check below.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return static_cast<long long>(unsignedValue);
    }
    if (value->is_number_integer()) {
        return value->get<long long>();
    }
    if (value->is_number_float()) {
        return integerOfDouble(value->get<double>());
    }
    if (value->is_string()) {
        return integerOfText(value->get_ref<const std::string&>());
    }
    return std::nullopt;
}

// Unlike getInteger, numeric text is not accepted; integers beyond 2^53 may be rounded.
std::optional<double> JsonReader::getNumber(const nlohmann::json& object, const std::string& name) {
    const nlohmann::json* value = member(object, name);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

const nlohmann::json* JsonReader::getObject(const nlohmann::json& object, const std::string& name) {
    const nlohmann::json* value = member(object, name);
    return value != nullptr && value->is_object() ? value : nullptr;
}

} // namespace engine
