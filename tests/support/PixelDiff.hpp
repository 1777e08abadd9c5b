#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace testsupport {

// Tells how far two pictures of the same frame are apart: how many pixels
// differ by more than a threshold in any channel (alpha included), and by
// how much at most. Two renderers agree when few pixels differ by more than
// rounding: a wrong blend or a missing flip moves thousands.
class PixelDiff {
public:
    // Straight RGBA, rows from the top.
    struct Picture {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
    };

    struct Result {
        bool sizesDiffer = false;
        std::size_t pixels = 0;
        std::size_t differing = 0; // by more than the threshold
        int largest = 0;           // the largest difference of any channel
        int firstX = -1, firstY = -1;

        [[nodiscard]] double fraction() const {
            return pixels ? static_cast<double>(differing) / static_cast<double>(pixels) : 1.0;
        }
        // At most `maxFraction` of the pixels differ, and the sizes agree.
        [[nodiscard]] bool within(double maxFraction) const {
            return !sizesDiffer && pixels > 0 && fraction() <= maxFraction;
        }
    };

    [[nodiscard]] static Result compare(const Picture& a, const Picture& b, int threshold);
};

void PrintTo(const PixelDiff::Result& result, std::ostream* os);

} // namespace testsupport
