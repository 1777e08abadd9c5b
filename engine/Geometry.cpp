/*
 * Composes and inverts 2D affine transforms.
 */
#include "engine/Geometry.hpp"

namespace engine {

// If this moves x by 10 and o scales by 2, x = 3 becomes 6, then 16.
AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    AffineTransform r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

AffineTransform AffineTransform::inverted() const {
    const float det = a * d - b * c;
    if (det == 0.0f)
        return {}; // a collapsed node maps nothing back; identity keeps callers safe
    const float inv = 1.0f / det;
    // Scale 2 with tx = 10 inverts to scale 0.5 with tx = -5.
    AffineTransform r;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    r.tx = (c * ty - d * tx) * inv;
    r.ty = (b * tx - a * ty) * inv;
    return r;
}

} // namespace engine
