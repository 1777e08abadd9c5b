#pragma once

#include <string>

#include "desktop/window/FontCache.hpp"
#include "desktop/window/PlaceholderSizes.hpp"
#include "engine/Geometry.hpp"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

// Stand-in artwork for every image, sprite-sheet frame and number atlas that
// the game names and that is missing from the resources. Sizes are those of
// PlaceholderSizes, the same headless and in a window; pictures are drawn
// from the name: each gem colour has its own colour and shape, special gems
// are marked by kind, animation frames differ visibly from each other,
// buttons are labelled shapes named from their file.
//
// The font library must be started (TTF_Init) before pictures with text are
// drawn; without it they come out without their text.
class PlaceholderArt : public PlaceholderSizes {
public:
    PlaceholderArt() = default;
    ~PlaceholderArt() override;
    PlaceholderArt(const PlaceholderArt&) = delete;
    PlaceholderArt& operator=(const PlaceholderArt&) = delete;

    // A new RGBA surface of `size` showing the stand-in for `name` (an image
    // or a frame name); the caller frees it. Null only when SDL is out of
    // memory. A button's picture is captioned by `role` when one is given
    // (one picture may serve two buttons), else by its file name.
    [[nodiscard]] SDL_Surface* createSurface(const std::string& name, engine::Size size,
                                             const std::string& role = {}) const;
    // `cellCount` characters from `startChar` on, each drawn to fill a cell
    // of the given size, in one row; the caller frees it.
    [[nodiscard]] SDL_Surface* createAtlasSurface(const std::string& name, int cellWidth,
                                                  int cellHeight, char startChar,
                                                  int cellCount) const;

    // The TrueType font for a label's font name: the named file when it is
    // among the resources or installed, else the default font (Japanese
    // included). An empty name gives the default.
    [[nodiscard]] static std::string fontPath(const std::string& fontName = {});
    // The fonts of the stand-ins and of the labels' texts, for every canvas
    // that draws with this art.
    [[nodiscard]] FontCache& fonts() const { return m_fonts; }

private:
    TTF_Font* font(int sizePx) const;

    mutable FontCache m_fonts;
};
