#pragma once

#include <optional>
#include <string>

#include "engine/Geometry.hpp"

namespace engine {

// Reads what the engine needs of image files without decoding for display.
class Image {
public:
    // Width and height from a PNG or JPEG header; nullopt for anything else.
    [[nodiscard]] static std::optional<Size> sizeOfData(const std::string& bytes);
    [[nodiscard]] static std::optional<Size> sizeOfFile(const std::string& path);
    // True when the bytes decode fully as a PNG or JPEG image.
    [[nodiscard]] static bool isDecodable(const std::string& bytes);
};

} // namespace engine
