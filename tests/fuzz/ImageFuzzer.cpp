// Image bytes as an ad service serves them, or a package holds them: the
// check that decides whether a download is kept, the size the ad is then
// scaled by, and the pixels a phone draws it with.
#include <cstddef>
#include <cstdint>

#include "engine/Image.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzzsupport::quietLog(), true);
    (void)quiet;
    const std::string bytes = fuzzsupport::textOf(data, size);
    const bool decodable = engine::Image::isDecodable(bytes);
    const auto measured = engine::Image::sizeOfData(bytes);
    // A kept download that has no size is never shown.
    if (decodable && (!measured || measured->width <= 0 || measured->height <= 0)) {
        fuzzsupport::broken("a decodable image has no size");
    }
    const auto decoded = engine::Image::decode(bytes);
    if (decoded.has_value() != decodable) {
        fuzzsupport::broken("decoding and the check disagree");
    }
    if (decoded && (decoded->width != static_cast<unsigned>(measured->width) ||
                    decoded->height != static_cast<unsigned>(measured->height) ||
                    decoded->rgba.size() != std::size_t{decoded->width} * decoded->height * 4)) {
        fuzzsupport::broken("the pixels are not of the size measured");
    }
    return 0;
}
