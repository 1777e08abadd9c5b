#include "render/QuadPlacement.hpp"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// How far (pixels) a corner of a copied quad may be from where the full
// transform puts it: a turn of 180° leaves rounding residue in the matrix.
constexpr float kSkewTolerancePx = 1.0f / 64;

// Where a quad's edge at x falls between whole pixels: triangles start at the
// pixel an edge lies in, and so do copies, so that pictures do not depend on
// the path a quad took. The slack keeps rounding residue of the transform
// (39.99998) on its pixel edge.
float pixelEdge(float x) {
    return std::floor(x + 1.0f / 256);
}

QuadPlacement triangles(const Canvas::Quad& q) {
    QuadPlacement p;
    p.kind = QuadPlacement::Kind::Triangles;
    const auto texW = static_cast<float>(q.texture.width);
    const auto texH = static_cast<float>(q.texture.height);
    const Canvas::Region& region = q.region;
    // Displayed (x, y up from the region's bottom left) to texture pixels.
    const auto uv = [&](float x, float y) {
        const float u = region.rotated ? region.x + y : region.x + x;
        const float v = region.rotated ? region.y + x : region.y + region.h - y;
        return engine::Vec2(u / texW, v / texH);
    };
    const float l = q.shown.origin.x, b = q.shown.origin.y;
    const float r = l + q.shown.size.width, top = b + q.shown.size.height;
    const engine::Vec2 corners[4] = {{l, b}, {r, b}, {r, top}, {l, top}};
    for (int k = 0; k < 4; ++k) {
        p.texCoords[k] = uv(corners[k].x, corners[k].y);
        p.corners[k] = q.transform.apply(corners[k] + q.at);
    }
    return p;
}

// The copy, or Triangles when the transform turns or skews the quad or the
// part does not lie in whole texels inside the texture.
QuadPlacement copy(const Canvas::Quad& q) {
    const engine::AffineTransform& t = q.transform;
    const Canvas::Region& region = q.region;
    const engine::Rect& shown = q.shown;
    QuadPlacement p;
    if (std::fabs(t.b) * shown.size.width > kSkewTolerancePx ||
        std::fabs(t.c) * shown.size.height > kSkewTolerancePx)
        return triangles(q);
    float l = shown.origin.x, b = shown.origin.y;
    float r = l + shown.size.width, top = b + shown.size.height;
    // The texels shown, in texture pixels; a copy takes whole ones, so a
    // fractional part (a bar's fill) is rounded to the nearest texel edge and
    // the quad follows it.
    const float bottomV = region.y + region.h;
    const float u0 = std::round(region.rotated ? region.x + b : region.x + l);
    const float u1 = std::round(region.rotated ? region.x + top : region.x + r);
    const float v0 = std::round(region.rotated ? region.y + l : bottomV - top);
    const float v1 = std::round(region.rotated ? region.y + r : bottomV - b);
    if (u0 < 0 || v0 < 0 || u1 > static_cast<float>(q.texture.width) ||
        v1 > static_cast<float>(q.texture.height))
        return triangles(q);
    if (u1 <= u0 || v1 <= v0)
        return p; // less than half a texel: nothing to show
    if (region.rotated) {
        b = u0 - region.x, top = u1 - region.x;
        l = v0 - region.y, r = v1 - region.y;
    } else {
        l = u0 - region.x, r = u1 - region.x;
        top = bottomV - v0, b = bottomV - v1;
    }
    const engine::Vec2 from = t.apply(engine::Vec2(l, b) + q.at);
    const engine::Vec2 to = t.apply(engine::Vec2(r, top) + q.at);
    p.x0 = pixelEdge(std::min(from.x, to.x));
    p.x1 = pixelEdge(std::max(from.x, to.x));
    p.y0 = pixelEdge(std::min(from.y, to.y));
    p.y1 = pixelEdge(std::max(from.y, to.y));
    if (p.x1 <= p.x0 || p.y1 <= p.y0)
        return p; // within one column or row of pixel edges: nothing to fill
    p.kind = QuadPlacement::Kind::Copy;
    p.mirrorX = to.x < from.x;
    p.mirrorY = to.y > from.y;
    p.rotated = region.rotated;
    p.sourceX = static_cast<int>(u0);
    p.sourceY = static_cast<int>(v0);
    p.sourceW = static_cast<int>(u1 - u0);
    p.sourceH = static_cast<int>(v1 - v0);
    return p;
}

} // namespace

QuadPlacement QuadPlacement::of(const Canvas::Quad& quad) {
    if (quad.texture.width <= 0 || quad.texture.height <= 0)
        return {};
    if (quad.shown.size.width <= 0 || quad.shown.size.height <= 0)
        return {};
    return copy(quad);
}

unsigned char QuadPlacement::alphaOf(float opacity) {
    return static_cast<unsigned char>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace render
