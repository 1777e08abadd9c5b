/*
 * Checks the size of a picture that arrives as ints and turns its ARGB pixels into RGBA bytes.
 * fits() judges the header against the length of the array; toPixels() checks nothing, so it may
 * run only after fits() has returned true. parse() joins the two for a reply already in memory,
 * while a caller that copies out of a Java array can pass fits() the header alone and fetch the
 * pixels afterwards.
 */
#include "android/HostTextReply.hpp"

#include <cstdio>

namespace {

constexpr std::size_t kHeaderInts = 2;

} // namespace

bool HostTextReply::fits(std::size_t length, std::int32_t width, std::int32_t height,
                         std::string& why) {
    why.clear();
    char line[160];
    if (length < kHeaderInts) {
        std::snprintf(line, sizeof line, "a reply of %zu ints has no size", length);
        why = line;
        return false;
    }
    // Tested before the range check, which would report 0 x 0 as a bad size. 0 x 0 followed by
    // more ints falls through and is reported.
    if (width == 0 && height == 0 && length == kHeaderInts)
        return false;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        std::snprintf(line, sizeof line, "a picture of %d x %d (at most %d a side)",
                      static_cast<int>(width), static_cast<int>(height),
                      static_cast<int>(kMaxSide));
        why = line;
        return false;
    }
    // Both sides are at most 4096 here: the product cannot overflow.
    const std::int64_t pixels = std::int64_t{width} * height;
    // 8 << 20 is 8388608, so 4096 x 2048 just passes and 4096 x 2049 does not, though each side is
    // allowed.
    if (pixels > kMaxPixels) {
        std::snprintf(line, sizeof line, "a picture of %d x %d is over %lld pixels",
                      static_cast<int>(width), static_cast<int>(height),
                      static_cast<long long>(kMaxPixels));
        why = line;
        return false;
    }
    // length is at least 2 here, so the subtraction cannot wrap. A 3 x 2 picture needs exactly 8
    // ints.
    if (length - kHeaderInts != static_cast<std::uint64_t>(pixels)) {
        std::snprintf(line, sizeof line, "a picture of %d x %d with %zu pixels",
                      static_cast<int>(width), static_cast<int>(height), length - kHeaderInts);
        why = line;
        return false;
    }
    return true;
}

render::PixelSource::Pixels HostTextReply::toPixels(std::int32_t width, std::int32_t height,
                                                    const std::int32_t* argb) {
    render::PixelSource::Pixels out{width, height, {}};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    out.rgba.resize(count * 4);
    for (std::size_t k = 0; k < count; ++k) {
        // 0x80FF4020 becomes the bytes FF 40 20 80: alpha moves from the top byte to the last
        // place.
        const auto pixel = static_cast<std::uint32_t>(argb[k]);
        out.rgba[k * 4 + 0] = static_cast<std::uint8_t>(pixel >> 16);
        out.rgba[k * 4 + 1] = static_cast<std::uint8_t>(pixel >> 8);
        out.rgba[k * 4 + 2] = static_cast<std::uint8_t>(pixel);
        out.rgba[k * 4 + 3] = static_cast<std::uint8_t>(pixel >> 24);
    }
    return out;
}

render::PixelSource::Pixels HostTextReply::parse(const std::int32_t* reply, std::size_t length,
                                                 std::string& why) {
    // A reply shorter than its header is not read at all; fits() then refuses it by its length.
    const std::int32_t width = length >= kHeaderInts ? reply[0] : 0;
    const std::int32_t height = length >= kHeaderInts ? reply[1] : 0;
    if (!fits(length, width, height, why))
        return {};
    return toPixels(width, height, reply + kHeaderInts);
}
