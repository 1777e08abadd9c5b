#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Geometry.hpp"

namespace engine {

// Tells whether bytes are a PNG or JPEG picture and how large, by decoding
// them completely (libpng, libjpeg-turbo) with the pixels going through one
// scratch row, so a check holds little memory whatever the picture claims.
// Every question goes through inspect(): a size is only ever given for bytes
// that decode, so "is it a picture" and "how large" cannot disagree.
// Safe to call from any thread.
class Image {
public:
    // Both limits apply, each read from the header before any pixel memory is
    // reserved: a side longer than kMaxSide, or more pixels than kMaxPixelBytes
    // hold at four bytes each (2896 × 2896 passes, 4096 × 4096 does not), is
    // refused without decoding further. The largest picture of the game is
    // 1040 × 800.
    static constexpr unsigned kMaxSide = 4096;
    static constexpr std::size_t kMaxPixelBytes = std::size_t{32} << 20;

    struct Inspection {
        std::optional<Size> size; // only when every pixel decoded
        std::string refusal;      // why not, for the log; empty when decodable

        [[nodiscard]] bool isDecodable() const { return size.has_value(); }
    };

    // A picture decoded whole: straight (not premultiplied) RGBA, four bytes
    // a pixel, rows from the top.
    struct Pixels {
        unsigned width = 0, height = 0;
        std::vector<std::uint8_t> rgba;
    };

    [[nodiscard]] static Inspection inspect(const std::string& bytes);
    // The pixels of bytes that decode completely, under the same limits and
    // refusals as inspect() (a CMYK JPEG, which a screen cannot show as it
    // is, is refused too); nullopt, with the reason in `refusal` when given.
    [[nodiscard]] static std::optional<Pixels> decode(const std::string& bytes,
                                                      std::string* refusal = nullptr);
    // The size of bytes that decode completely; nullopt for anything else.
    [[nodiscard]] static std::optional<Size> sizeOfData(const std::string& bytes);
    [[nodiscard]] static std::optional<Size> sizeOfFile(const std::string& path);
    // True when the bytes decode completely as a PNG or JPEG picture.
    [[nodiscard]] static bool isDecodable(const std::string& bytes);
};

} // namespace engine
