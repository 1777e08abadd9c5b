#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/PixelSource.hpp"

// The host's answer to a text it was asked to draw: ints, the width, the
// height, then width × height pixels as ARGB (not premultiplied), rows from
// the top, as Android's Bitmap.getPixels writes them at offset 2. It comes
// from outside: every size is checked before anything is read or reserved.
class HostTextReply {
public:
    // As for decoded pictures: at most 4096 on a side and 32 MiB of RGBA.
    static constexpr std::int32_t kMaxSide = 4096;
    static constexpr std::int64_t kMaxPixels = std::int64_t{8} << 20;

    // Whether a reply of `length` ints whose first two are `width` and
    // `height` holds a picture that may be read; when not, why (empty: a
    // reply of 0 × 0, nothing to draw, which is no fault).
    [[nodiscard]] static bool fits(std::size_t length, std::int32_t width, std::int32_t height,
                                   std::string& why);
    // Straight RGBA of the width × height ARGB ints that fits() allowed.
    [[nodiscard]] static render::PixelSource::Pixels
    toPixels(std::int32_t width, std::int32_t height, const std::int32_t* argb);
    // A whole reply in memory: fits(), then toPixels(); empty (with why)
    // when it does not fit.
    [[nodiscard]] static render::PixelSource::Pixels parse(const std::int32_t* reply,
                                                           std::size_t length, std::string& why);
};
