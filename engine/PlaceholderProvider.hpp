#pragma once

#include <optional>
#include <string>

#include "engine/Geometry.hpp"

namespace engine {

// Supplies sizes for images and sprite-sheet frames that are missing from the
// resources, so that layouts which depend on an image's size work without
// artwork. Installed once at start (TextureCache::setPlaceholderProvider);
// the same provider serves headless and windowed runs, so both lay out alike.
class PlaceholderProvider {
public:
    virtual ~PlaceholderProvider() = default;
    // Size of a missing image file ("3.game/btn_stop_off.png"); nullopt: none.
    [[nodiscard]] virtual std::optional<Size> imageSize(const std::string& name) const = 0;
    // Size of a missing sprite frame ("jewel_h_01.png"); nullopt: none.
    [[nodiscard]] virtual std::optional<Size> frameSize(const std::string& frameName) const = 0;
};

} // namespace engine
