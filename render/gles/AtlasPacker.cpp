#include "render/gles/AtlasPacker.hpp"

namespace render {

namespace {

// A shelf takes a rectangle up to this much shorter than itself; a much
// shorter one starts a shelf of its own rather than waste the height.
constexpr int kShelfSlackPercent = 30;

} // namespace

AtlasPacker::AtlasPacker(int width, int height, int gap)
    : m_width(width), m_height(height), m_gap(gap) {}

std::optional<AtlasPacker::Place> AtlasPacker::allocate(int w, int h) {
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const int outerW = w + 2 * m_gap, outerH = h + 2 * m_gap;
    if (outerW > m_width || outerH > m_height)
        return std::nullopt;
    for (Shelf& shelf : m_shelves) {
        const bool fitsHeight =
            outerH <= shelf.height && outerH * 100 >= shelf.height * (100 - kShelfSlackPercent);
        if (fitsHeight && shelf.used + outerW <= m_width) {
            const Place place{shelf.used + m_gap, shelf.y + m_gap};
            shelf.used += outerW;
            return place;
        }
    }
    if (m_bottom + outerH > m_height)
        return std::nullopt;
    m_shelves.push_back(Shelf{m_bottom, outerH, outerW});
    const Place place{m_gap, m_bottom + m_gap};
    m_bottom += outerH;
    return place;
}

} // namespace render
