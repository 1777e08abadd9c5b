#pragma once

#include "engine/Geometry.hpp"
#include "render/Canvas.hpp"

namespace render {

// Where a quad lands in the frame, decided once for every backend so that
// their pictures agree: a quad that its transform only moves, scales or
// mirrors is a copy of whole texels onto whole pixels (a software renderer
// blits it row by row, several times cheaper than filling triangles); any
// other is two textured triangles through the full transform.
struct QuadPlacement {
    enum class Kind { Nothing, Copy, Triangles };

    Kind kind = Kind::Nothing;
    // Copy: the texels taken (texture pixels, origin top left) and the pixel
    // edges they fill. On screen the displayed x runs right and y up unless
    // mirrored; a rotated region is stored turned clockwise, so its u runs
    // along the displayed y and its v along the displayed x.
    int sourceX = 0, sourceY = 0, sourceW = 0, sourceH = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool mirrorX = false, mirrorY = false, rotated = false;
    // Triangles: the corners (bottom left, bottom right, top right, top left
    // of the shown part) in frame pixels and their texture coordinates
    // (0 … 1), drawn as triangles 0 1 2 and 0 2 3.
    engine::Vec2 corners[4];
    engine::Vec2 texCoords[4];

    [[nodiscard]] static QuadPlacement of(const Canvas::Quad& quad);
    // The opacity as the 0 … 255 alpha every backend modulates with.
    [[nodiscard]] static unsigned char alphaOf(float opacity);
};

} // namespace render
