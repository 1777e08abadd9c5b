#pragma once

#include <optional>
#include <string>

#include "engine/Geometry.hpp"
#include "engine/PlaceholderProvider.hpp"

struct SDL_Surface;

// Stand-in artwork for every image, sprite-sheet frame and number atlas that
// the game names and that is missing from the resources. Sizes follow what
// the layouts need (the 80 × 81 pitch of the board, for instance) and are
// the same headless and in a window; pictures are drawn from the name: each
// gem colour has its own colour and shape, special gems are marked by kind,
// buttons are labelled shapes named from their file.
class PlaceholderArt : public engine::PlaceholderProvider {
public:
    [[nodiscard]] std::optional<engine::Size> imageSize(const std::string& name) const override;
    [[nodiscard]] std::optional<engine::Size>
    frameSize(const std::string& frameName) const override;

    // A new RGBA surface of `size` showing the stand-in for `name`; the caller
    // frees it. `cellSize` is set for number atlases drawn for a label.
    [[nodiscard]] SDL_Surface* createSurface(const std::string& name, engine::Size size) const;
    // Digits 0–9 (and the following characters) in cells of the given size.
    [[nodiscard]] SDL_Surface* createAtlasSurface(const std::string& name, int cellWidth,
                                                  int cellHeight, char startChar,
                                                  int cellCount) const;

    // The TrueType font used for every text (Japanese included).
    [[nodiscard]] static std::string fontPath();
};
