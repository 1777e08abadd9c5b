// Numbers in outside text (script coordinates, sprite-sheet figures), read
// as strtof reads them in the "C" locale: any text, and the promise that the
// value, the characters taken and (above the smallest normal float) the
// range agree with strtof's.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/NumberText.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::textOf(data, size);
    const engine::NumberText::Scan scan = engine::NumberText::scanFloat(text);
    (void)engine::NumberText::parseFinite(text);
    // strtof stops at a NUL and skips leading white space; scanFloat is
    // handed words and braced lists, which have neither.
    if (text.find('\0') != std::string::npos || text.empty() ||
        std::strchr(" \t\n\v\f\r", text[0]) != nullptr)
        return 0;
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    const bool inRange = errno != ERANGE;
    if (scan.length != static_cast<std::size_t>(end - text.c_str()))
        fuzzsupport::broken("took other characters than strtof");
    // Below the smallest normal float, strtof's ERANGE depends on how the CPU
    // detects tininess and on whether the result is exact, and glibc rounds
    // some long hexadecimal subnormals down where from_chars rounds to
    // nearest: scanFloat calls every such result out of range, with strtof's
    // sign.
    const float smallest = std::numeric_limits<float>::min();
    if (std::fabs(value) < smallest && value != 0.0f) {
        if (scan.inRange || std::signbit(scan.value) != std::signbit(value))
            fuzzsupport::broken("a subnormal taken as in range");
        return 0;
    }
    // Rounded up to the smallest normal, tiny or not is strtof's own call.
    if (scan.inRange != inRange && std::fabs(value) != smallest)
        fuzzsupport::broken("range differs from strtof's");
    if (std::isnan(value) ? !std::isnan(scan.value)
                          : std::memcmp(&value, &scan.value, sizeof value) != 0)
        fuzzsupport::broken("value differs from strtof's");
    return 0;
}
