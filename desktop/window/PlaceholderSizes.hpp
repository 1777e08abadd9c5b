#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "engine/Geometry.hpp"
#include "engine/PlaceholderProvider.hpp"

// Sizes for every image and sprite-sheet frame that the game names and that
// is missing from the resources: what the layouts need (the 80 × 81 pitch of
// the board, the slots of the title strip, the rows of the result panels).
// The sizes alone need no drawing library, so a headless run lays out with
// them; PlaceholderArt adds the pictures and keeps the same sizes.
class PlaceholderSizes : public engine::PlaceholderProvider {
public:
    PlaceholderSizes() = default;
    ~PlaceholderSizes() override = default;
    PlaceholderSizes(const PlaceholderSizes&) = delete;
    PlaceholderSizes& operator=(const PlaceholderSizes&) = delete;

    [[nodiscard]] std::optional<engine::Size> imageSize(const std::string& name) const override;
    [[nodiscard]] std::optional<engine::Size>
    frameSize(const std::string& frameName) const override;

protected:
    // The file name without its folder and ".png".
    [[nodiscard]] static std::string baseName(const std::string& name);

private:
    // Sizes already worked out: frames are asked for every time a gem or an
    // animation is made, and the rules are regular expressions.
    mutable std::unordered_map<std::string, engine::Size> m_imageSizes;
    mutable std::unordered_map<std::string, engine::Size> m_frameSizes;
};
