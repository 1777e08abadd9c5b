/*
 * Compares two RGBA pictures in a single pass over their pixels and words the outcome for a test's
 * failure message.
 */
#include "tests/support/PixelDiff.hpp"

#include <algorithm>
#include <cstdlib>

namespace testsupport {

PixelDiff::Result PixelDiff::compare(const Picture& a, const Picture& b, int threshold) {
    Result result;
    // Clamped first, since a negative dimension cast to size_t would become a huge count.
    const std::size_t count = static_cast<std::size_t>(std::max(0, a.width)) *
                              static_cast<std::size_t>(std::max(0, a.height));
    if (a.width != b.width || a.height != b.height || a.rgba.size() != count * 4 ||
        b.rgba.size() != count * 4) {
        result.sizesDiffer = true;
        return result;
    }
    result.pixels = count;
    for (std::size_t k = 0; k < count; ++k) {
        // A pixel counts once, by its worst channel: differences of 3, 0, 9 and 0 give 9, which
        // differs at threshold 8 but not at 9.
        int worst = 0;
        for (std::size_t c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int{a.rgba[k * 4 + c]} - int{b.rgba[k * 4 + c]}));
        // Taken before the threshold check, so differences within it show up here too.
        result.largest = std::max(result.largest, worst);
        if (worst <= threshold)
            continue;
        if (result.differing++ == 0) {
            result.firstX = static_cast<int>(k % static_cast<std::size_t>(a.width));
            result.firstY = static_cast<int>(k / static_cast<std::size_t>(a.width));
        }
    }
    return result;
}

void PrintTo(const PixelDiff::Result& r, std::ostream* os) {
    if (r.sizesDiffer) {
        *os << "pictures of different sizes";
        return;
    }
    *os << r.differing << " of " << r.pixels << " pixels differ (" << r.fraction() * 100
        << " %), by up to " << r.largest;
    if (r.differing)
        *os << ", the first at (" << r.firstX << ", " << r.firstY << ")";
}

} // namespace testsupport
