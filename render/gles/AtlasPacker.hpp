#pragma once

#include <optional>
#include <vector>

namespace render {

// Places rectangles on a page of a fixed size in shelves: rows as tall as
// the tallest rectangle in them, filled left to right, a new row below when
// one is full. Pictures of a game come in a few heights (gems, tiles,
// digits), so shelves waste little. Every rectangle keeps `gap` pixels free
// on each side, for the copy of its edge that stops sampling from bleeding
// into a neighbour.
class AtlasPacker {
public:
    struct Place {
        int x = 0, y = 0;
    };

    AtlasPacker(int width, int height, int gap);

    // Where a w × h rectangle goes (its top left, inside its gap), or
    // nothing when the page has no room left for it.
    [[nodiscard]] std::optional<Place> allocate(int w, int h);
    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }

private:
    struct Shelf {
        int y = 0, height = 0, used = 0;
    };

    int m_width, m_height, m_gap;
    std::vector<Shelf> m_shelves;
    int m_bottom = 0; // the first row below every shelf
};

} // namespace render
