// Image bytes as an ad service serves them: the check that decides whether a
// download is kept, and the size the ad is then scaled by.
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
    return 0;
}
