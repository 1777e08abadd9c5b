// Sections: [tree] walking the scene; [nodes] sprites, labels, bars;
// [quads] textured geometry; [overlays] banners and the dialog ad;
// [resources] textures and fonts.
#include "desktop/window/Renderer.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "desktop/window/DesktopHost.hpp"
#include "desktop/window/PlaceholderArt.hpp"
#include "engine/Director.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/LabelTTF.hpp"
#include "engine/Log.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/PluginManager.hpp"
#include "engine/ProgressTimer.hpp"
#include "engine/Sprite.hpp"
#include "engine/StandInAds.hpp"
#include "engine/TransitionFade.hpp"
#include "engine/View.hpp"

namespace {

// Rendered texts are few (help bubbles, dialog lines); a run that keeps
// making new ones starts the cache afresh rather than growing without end.
constexpr std::size_t kMaxCachedTexts = 256;
// Texture objects seen; past this many (textures come and go with scenes)
// the index by object starts afresh.
constexpr std::size_t kMaxKnownTextures = 1024;
// How far (pixels) a corner of a copied quad may be from where the full
// transform puts it: a turn of 180° leaves rounding residue in the matrix.
constexpr float kSkewTolerancePx = 1.0f / 64;

SDL_Vertex vertex(const engine::Vec2& p, float u, float v, Uint8 alpha,
                  const engine::Color3B& tint) {
    SDL_Vertex out;
    out.position = {p.x, p.y};
    out.color = {tint.r, tint.g, tint.b, alpha};
    out.tex_coord = {u, v};
    return out;
}

// Where a quad's edge at x falls between whole pixels: the software
// renderer's triangles start at the pixel an edge lies in, and so do copies,
// so that screenshots do not depend on the path a quad took. The slack keeps
// rounding residue of the transform (39.99998) on its pixel edge.
float pixelEdge(float x) {
    return std::floor(x + 1.0f / 256);
}

// Whether every pixel is fully opaque. Only the plain cases count; a colour
// key or a palette is taken as see-through.
bool isOpaque(SDL_Surface* surface) {
    if (SDL_HasColorKey(surface) || surface->format->palette)
        return false;
    const SDL_PixelFormat* format = surface->format;
    if (format->Amask == 0)
        return true;
    if (format->BytesPerPixel != 4 || SDL_LockSurface(surface) != 0)
        return false;
    bool opaque = true;
    for (int y = 0; y < surface->h && opaque; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            if ((row[x] & format->Amask) != format->Amask) {
                opaque = false;
                break;
            }
    }
    SDL_UnlockSurface(surface);
    return opaque;
}

SDL_FRect toSdl(const engine::Rect& r) {
    return {r.origin.x, r.origin.y, r.size.width, r.size.height};
}

// Sets a role for a subtree when `name` is not empty, and restores it after.
class RoleScope {
public:
    RoleScope(std::string& role, const std::string& name) : m_role(role) {
        if (name.empty())
            return;
        m_saved = role;
        role = name;
        m_set = true;
    }
    ~RoleScope() {
        if (m_set)
            m_role = std::move(m_saved);
    }
    RoleScope(const RoleScope&) = delete;
    RoleScope& operator=(const RoleScope&) = delete;

private:
    std::string& m_role;
    std::string m_saved;
    bool m_set = false;
};

const char* const kBannerPlugins[] = {"AdsAdmob",  "AdsNend",  "AdsImobile",
                                      "AdsWingit", "AdsAmoad", "AdsAdstir"};

} // namespace

Renderer::Renderer(SDL_Renderer* sdl, engine::Size frameSize, const PlaceholderArt& art)
    : m_sdl(sdl), m_frameSize(frameSize), m_art(art) {
    SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
    for (auto& [name, tex] : m_textures)
        if (tex.texture)
            SDL_DestroyTexture(tex.texture);
    for (auto& [key, tex] : m_texts)
        if (tex.texture)
            SDL_DestroyTexture(tex.texture);
    for (auto& [key, font] : m_fonts)
        if (font)
            TTF_CloseFont(font);
}

// ----------------------------------------------------------------- [tree]

void Renderer::drawFrame() {
    SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
    SDL_RenderClear(m_sdl);
    drawScene(engine::Director::getInstance()->getRunningScene());
    drawBanners();
    drawDialog();
}

void Renderer::updateProjection() {
    // The design resolution is set at launch, after the renderer exists.
    const auto* view = engine::Director::getInstance()->getView();
    // Design (origin bottom left, y up) to pixels (origin top left, y down).
    m_toPixels = engine::AffineTransform{};
    m_toPixels.a = view->getScaleX();
    m_toPixels.d = -view->getScaleY();
    m_toPixels.ty = m_frameSize.height;
}

void Renderer::drawScene(engine::Scene* scene) {
    updateProjection();
    if (!scene)
        return;
    if (auto* fade = dynamic_cast<engine::TransitionFade*>(scene)) {
        engine::Scene* shown = fade->isShowingInScene() ? fade->getInScene() : fade->getOutScene();
        if (shown)
            visit(shown, m_toPixels, 255);
        fillScreen(0, 0, 0, fade->getFadeOpacity());
        return;
    }
    visit(scene, m_toPixels, 255);
}

// Opacity is each node's own, as on the phone; only a menu item lends its
// opacity to its pictures (a faded-in button, an invisible touch area), so
// `cap` limits the opacity below a menu item.
void Renderer::visit(engine::Node* node, const engine::AffineTransform& parent, std::uint8_t cap) {
    if (!node->isVisible())
        return;
    const engine::AffineTransform t = parent.concat(node->getNodeToParentTransform());
    const std::uint8_t own = std::min(node->getOpacity(), cap);
    auto* item = dynamic_cast<engine::MenuItem*>(node);
    const std::uint8_t childCap = item ? own : cap;
    // A named button lends its role to the pictures below it.
    static const std::string kNoRole;
    const RoleScope role(m_role, item ? item->getName() : kNoRole);
    const auto& children = node->getChildren();
    std::size_t k = 0;
    for (; k < children.size() && children[k]->getZOrder() < 0; ++k)
        if (!isHiddenPart(node, children[k].get()))
            visit(children[k].get(), t, childCap);
    drawNode(node, t, own / 255.0f);
    if (item)
        drawDetachedImages(item, t, childCap);
    for (; k < children.size(); ++k)
        if (!isHiddenPart(node, children[k].get()))
            visit(children[k].get(), t, childCap);
}

// Children that a node shows itself or not at all: the bar's sprite (drawn
// cut by the percentage) and the picture of a menu item's other state.
bool Renderer::isHiddenPart(const engine::Node* parent, const engine::Node* child) const {
    if (const auto* timer = dynamic_cast<const engine::ProgressTimer*>(parent))
        return child == timer->getSprite();
    const auto* image = dynamic_cast<const engine::MenuItemImage*>(parent);
    if (!image)
        return false;
    const engine::Sprite* normal = image->getNormalImage();
    const engine::Sprite* pressed = image->getSelectedImage();
    if (normal == pressed)
        return false;
    if (child == pressed)
        return !image->isSelected();
    return child == normal && image->isSelected() && pressed;
}

// An item's pictures may be held by the item without being its children;
// they are then drawn in the item's space as children would be.
void Renderer::drawDetachedImages(engine::MenuItem* item, const engine::AffineTransform& t,
                                  std::uint8_t cap) {
    auto* image = dynamic_cast<engine::MenuItemImage*>(item);
    if (!image)
        return;
    engine::Sprite* shown = image->getNormalImage();
    if (image->isSelected() && image->getSelectedImage())
        shown = image->getSelectedImage();
    if (shown && shown->getParent() != item)
        visit(shown, t, cap);
}

// ---------------------------------------------------------------- [nodes]

void Renderer::drawNode(engine::Node* node, const engine::AffineTransform& t, float opacity) {
    if (opacity <= 0.0f)
        return;
    if (auto* sprite = dynamic_cast<engine::Sprite*>(node))
        drawSprite(sprite, t, opacity);
    else if (auto* atlas = dynamic_cast<engine::LabelAtlas*>(node))
        drawAtlas(atlas, t, opacity);
    else if (auto* text = dynamic_cast<engine::LabelTTF*>(node))
        drawText(text, t, opacity);
    else if (auto* timer = dynamic_cast<engine::ProgressTimer*>(node))
        drawProgress(timer, t, opacity);
}

void Renderer::drawSprite(engine::Sprite* sprite, const engine::AffineTransform& t, float opacity) {
    const engine::SpriteFrame* frame = sprite->getDisplayFrame();
    if (!frame || !frame->getTexture())
        return;
    drawFrameQuad(*frame, sprite->getContentSize(), t, opacity, sprite->isFlipX(),
                  sprite->isFlipY(), engine::Rect(0, 0, 1, 1), sprite->getColor());
}

// A frame's rect is its place in the texture with its displayed size (a
// rotated frame occupies height × width there); a trimmed frame sits inside
// its original size, moved by its offset.
void Renderer::drawFrameQuad(const engine::SpriteFrame& frame, const engine::Size& contentSize,
                             const engine::AffineTransform& t, float opacity, bool flipX,
                             bool flipY, const engine::Rect& fraction,
                             const engine::Color3B& tint) {
    const TextureRef& texture = textureFor(*frame.getTexture());
    if (!texture.texture)
        return;
    const engine::Rect& rect = frame.getRect();
    const Region region{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height,
                        frame.isRotated()};
    const engine::Size orig =
        frame.getOriginalSize().width > 0 ? frame.getOriginalSize() : contentSize;
    const engine::Vec2 at((orig.width - region.w) / 2 + frame.getOffset().x,
                          (orig.height - region.h) / 2 + frame.getOffset().y);
    const engine::Rect shown(fraction.origin.x * region.w, fraction.origin.y * region.h,
                             fraction.size.width * region.w, fraction.size.height * region.h);
    engine::AffineTransform placed = t;
    if (flipX || flipY) {
        engine::AffineTransform f;
        f.a = flipX ? -1 : 1;
        f.d = flipY ? -1 : 1;
        f.tx = flipX ? orig.width : 0;
        f.ty = flipY ? orig.height : 0;
        placed = t.concat(f);
    }
    drawRegion(texture, region, shown, at, placed, opacity, tint);
}

void Renderer::drawAtlas(engine::LabelAtlas* label, const engine::AffineTransform& t,
                         float opacity) {
    const int cw = label->getItemWidth(), ch = label->getItemHeight();
    if (!label->getTexture() || cw <= 0 || ch <= 0)
        return;
    engine::Size texSize;
    const TextureRef& texture = atlasTextureFor(*label, texSize);
    if (!texture.texture)
        return;
    const int columns = std::max(1, static_cast<int>(texSize.width) / cw);
    const int rows = std::max(1, static_cast<int>(texSize.height) / ch);
    const std::string& text = label->getString();
    for (std::size_t k = 0; k < text.size(); ++k) {
        const int cell =
            static_cast<unsigned char>(text[k]) - static_cast<unsigned char>(label->getStartChar());
        if (cell < 0 || cell >= columns * rows)
            continue;
        const Region region{static_cast<float>((cell % columns) * cw),
                            static_cast<float>((cell / columns) * ch), static_cast<float>(cw),
                            static_cast<float>(ch), false};
        drawRegion(texture, region, engine::Rect(0, 0, region.w, region.h),
                   engine::Vec2(static_cast<float>(k) * cw, 0), t, opacity, label->getColor());
    }
}

void Renderer::drawText(engine::LabelTTF* label, const engine::AffineTransform& t, float opacity) {
    if (label->getString().empty())
        return;
    const float scale = std::fabs(m_toPixels.a);
    const int sizePx = std::max(1, static_cast<int>(std::lround(label->getFontSize() * scale)));
    const engine::Size& dims = label->getDimensions();
    const int wrapPx = dims.width > 0 ? static_cast<int>(dims.width * scale) : 0;
    int align = TTF_WRAPPED_ALIGN_LEFT;
    if (label->getHorizontalAlignment() == engine::TextAlignment::Center)
        align = TTF_WRAPPED_ALIGN_CENTER;
    else if (label->getHorizontalAlignment() == engine::TextAlignment::Right)
        align = TTF_WRAPPED_ALIGN_RIGHT;
    const TextureRef texture = textTexture(
        label->getString(), PlaceholderArt::fontPath(label->getFontName()), sizePx, wrapPx, align);
    if (!texture.texture)
        return;
    const int pw = texture.width, ph = texture.height;
    // Rendered in pixels; w and h are its size in design units.
    const float w = pw / scale, h = ph / scale;
    const engine::Size box = label->getContentSize();
    // Without a box the content size is only an estimate: centre on it.
    float x = (box.width - w) / 2, y = (box.height - h) / 2;
    if (dims.width > 0) {
        if (label->getHorizontalAlignment() == engine::TextAlignment::Left)
            x = 0;
        else if (label->getHorizontalAlignment() == engine::TextAlignment::Right)
            x = box.width - w;
        if (label->getVerticalAlignment() == engine::VerticalTextAlignment::Top)
            y = box.height - h;
        else if (label->getVerticalAlignment() == engine::VerticalTextAlignment::Bottom)
            y = 0;
    }
    // The texture holds pw × ph pixels shown as w × h design units.
    engine::AffineTransform shrink;
    shrink.a = 1 / scale;
    shrink.d = 1 / scale;
    shrink.tx = x;
    shrink.ty = y;
    drawRegion(texture, Region{0, 0, static_cast<float>(pw), static_cast<float>(ph), false},
               engine::Rect(0, 0, static_cast<float>(pw), static_cast<float>(ph)), engine::Vec2(),
               t.concat(shrink), opacity, label->getColor());
}

void Renderer::drawProgress(engine::ProgressTimer* timer, const engine::AffineTransform& t,
                            float opacity) {
    engine::Sprite* sprite = timer->getSprite();
    if (!sprite || !sprite->getDisplayFrame() || !sprite->getDisplayFrame()->getTexture())
        return;
    const float p = std::clamp(timer->getPercentage(), 0.0f, 100.0f) / 100.0f;
    engine::Rect fraction(0, 0, 1, p); // radial: shown as a rising fill
    if (timer->getType() == engine::ProgressTimerType::Bar) {
        const engine::Vec2 rate = timer->getBarChangeRate();
        const engine::Vec2 mid = timer->getMidpoint();
        // The shown part grows from the midpoint along each axis that changes.
        const float fx = rate.x > 0 ? p : 1, fy = rate.y > 0 ? p : 1;
        fraction = engine::Rect(mid.x * (1 - fx), mid.y * (1 - fy), fx, fy);
    }
    drawFrameQuad(*sprite->getDisplayFrame(), timer->getContentSize(), t, opacity,
                  sprite->isFlipX(), sprite->isFlipY(), fraction, timer->getColor());
}

// ---------------------------------------------------------------- [quads]

void Renderer::drawRegion(const TextureRef& texture, const Region& region,
                          const engine::Rect& shown, const engine::Vec2& at,
                          const engine::AffineTransform& t, float opacity,
                          const engine::Color3B& tint) {
    if (texture.width <= 0 || texture.height <= 0)
        return;
    if (shown.size.width <= 0 || shown.size.height <= 0)
        return;
    const auto alpha = static_cast<Uint8>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f);
    // Blending an opaque picture drawn opaque changes no pixel but costs a
    // multiply per channel; the mode is set each time as textures are shared.
    SDL_SetTextureBlendMode(texture.texture, texture.opaque && alpha == 255 ? SDL_BLENDMODE_NONE
                                                                            : SDL_BLENDMODE_BLEND);
    if (!copyRegion(texture, region, shown, at, t, alpha, tint))
        drawTriangles(texture, region, shown, at, t, alpha, tint);
}

// A software renderer fills triangles pixel by pixel through barycentric
// sampling; a copy is a row-wise blit, several times cheaper.
bool Renderer::copyRegion(const TextureRef& texture, const Region& region,
                          const engine::Rect& shown, const engine::Vec2& at,
                          const engine::AffineTransform& t, unsigned char alpha,
                          const engine::Color3B& tint) {
    if (std::fabs(t.b) * shown.size.width > kSkewTolerancePx ||
        std::fabs(t.c) * shown.size.height > kSkewTolerancePx)
        return false;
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
    if (u0 < 0 || v0 < 0 || u1 > static_cast<float>(texture.width) ||
        v1 > static_cast<float>(texture.height))
        return false;
    if (u1 <= u0 || v1 <= v0)
        return true; // less than half a texel: nothing to show
    if (region.rotated) {
        b = u0 - region.x, top = u1 - region.x;
        l = v0 - region.y, r = v1 - region.y;
    } else {
        l = u0 - region.x, r = u1 - region.x;
        top = bottomV - v0, b = bottomV - v1;
    }
    const engine::Vec2 from = t.apply(engine::Vec2(l, b) + at);
    const engine::Vec2 to = t.apply(engine::Vec2(r, top) + at);
    const float x0 = pixelEdge(std::min(from.x, to.x)), x1 = pixelEdge(std::max(from.x, to.x));
    const float y0 = pixelEdge(std::min(from.y, to.y)), y1 = pixelEdge(std::max(from.y, to.y));
    if (x1 <= x0 || y1 <= y0)
        return true; // within one column or row of pixel edges: nothing to fill
    // On screen the displayed x runs right and y up, unless mirrored.
    const bool mirrorX = to.x < from.x;
    const bool mirrorY = to.y > from.y;
    const SDL_Rect source{static_cast<int>(u0), static_cast<int>(v0), static_cast<int>(u1 - u0),
                          static_cast<int>(v1 - v0)};
    SDL_SetTextureColorMod(texture.texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(texture.texture, alpha);
    if (region.rotated) {
        // Stored turned clockwise, so turned back a quarter: the texture's u
        // is the displayed y, its v the displayed x. The copy is laid at the
        // quad's top left and turned about the point that brings it onto the
        // quad; turning about the quad's centre would put it half a pixel
        // off whenever width and height differ in parity.
        const float w = y1 - y0, h = x1 - x0;
        const SDL_FRect dest{x0, y0, w, h};
        const SDL_FPoint pivot{w / 2, w / 2};
        const int flip = (mirrorY ? SDL_FLIP_HORIZONTAL : 0) | (mirrorX ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(m_sdl, texture.texture, &source, &dest, -90, &pivot,
                          static_cast<SDL_RendererFlip>(flip));
        return true;
    }
    const SDL_FRect dest{x0, y0, x1 - x0, y1 - y0};
    if (!mirrorX && !mirrorY) {
        SDL_RenderCopyF(m_sdl, texture.texture, &source, &dest);
        return true;
    }
    const int flip = (mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (mirrorY ? SDL_FLIP_VERTICAL : 0);
    SDL_RenderCopyExF(m_sdl, texture.texture, &source, &dest, 0, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
    return true;
}

void Renderer::drawTriangles(const TextureRef& texture, const Region& region,
                             const engine::Rect& shown, const engine::Vec2& at,
                             const engine::AffineTransform& t, unsigned char alpha,
                             const engine::Color3B& tint) {
    const auto texW = static_cast<float>(texture.width);
    const auto texH = static_cast<float>(texture.height);
    // Displayed (x, y up from the region's bottom left) to texture pixels.
    const auto uv = [&](float x, float y) {
        const float u = region.rotated ? region.x + y : region.x + x;
        const float v = region.rotated ? region.y + x : region.y + region.h - y;
        return engine::Vec2(u / texW, v / texH);
    };
    const float l = shown.origin.x, b = shown.origin.y;
    const float r = l + shown.size.width, top = b + shown.size.height;
    const engine::Vec2 corners[4] = {{l, b}, {r, b}, {r, top}, {l, top}};
    SDL_Vertex v[4];
    for (int k = 0; k < 4; ++k) {
        const engine::Vec2 tex = uv(corners[k].x, corners[k].y);
        v[k] = vertex(t.apply(corners[k] + at), tex.x, tex.y, alpha, tint);
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_sdl, texture.texture, v, 4, indices, 6);
}

// ------------------------------------------------------------- [overlays]

void Renderer::drawBanners() {
    auto* plugins = engine::PluginManager::getInstance();
    const float scale = std::fabs(m_toPixels.a);
    // A phone banner (320 × 50 points) spans nearly the full design width.
    const float w = 600 * scale, h = 94 * scale;
    int fromTop = 0, fromBottom = 0;
    for (const char* name : kBannerPlugins) {
        auto* ads = dynamic_cast<engine::StandInAds*>(plugins->getLoadedPlugin(name));
        if (!ads || !ads->isShowing())
            continue;
        const int pos = ads->getPosition();
        const bool top =
            pos >= engine::ProtocolAds::kPosTop && pos <= engine::ProtocolAds::kPosTopRight;
        const bool centre = pos == engine::ProtocolAds::kPosCenter;
        float x = (m_frameSize.width - w) / 2;
        if (pos == engine::ProtocolAds::kPosTopLeft || pos == engine::ProtocolAds::kPosBottomLeft)
            x = 0;
        if (pos == engine::ProtocolAds::kPosTopRight || pos == engine::ProtocolAds::kPosBottomRight)
            x = m_frameSize.width - w;
        float y = m_frameSize.height - h * static_cast<float>(++fromBottom);
        if (top) {
            --fromBottom;
            y = h * static_cast<float>(fromTop++);
        } else if (centre) {
            --fromBottom;
            y = (m_frameSize.height - h) / 2;
        }
        const SDL_FRect r{x, y, w, h};
        SDL_SetRenderDrawColor(m_sdl, 250, 220, 60, 235);
        SDL_RenderFillRectF(m_sdl, &r);
        SDL_SetRenderDrawColor(m_sdl, 40, 40, 40, 255);
        SDL_RenderDrawRectF(m_sdl, &r);
        drawPixelText(std::string("AD · ") + name, 26 * scale, engine::Rect(x, y, w, h), 40, 40,
                      40);
    }
}

Renderer::DialogLayout Renderer::dialogLayout(engine::Size frame) {
    const float w = frame.width * 0.8f, h = std::min(frame.height * 0.4f, w * 0.8f);
    const float x = (frame.width - w) / 2, y = (frame.height - h) / 2;
    const float pad = w * 0.05f, bh = h * 0.2f, bw = (w - 3 * pad) / 2;
    const float by = y + h - pad - bh;
    return {engine::Rect(x, y, w, h), engine::Rect(x + pad, by, bw, bh),
            engine::Rect(x + 2 * pad + bw, by, bw, bh)};
}

// The host's own dialog on a phone; here a plain box over everything.
void Renderer::drawDialog() {
    const auto* host = dynamic_cast<const DesktopHost*>(engine::HostAccess::current());
    const auto dialog = host ? host->lastDialog() : std::nullopt;
    if (!dialog)
        return;
    fillScreen(0, 0, 0, 120);
    const DialogLayout layout = dialogLayout(m_frameSize);
    const engine::Rect& p = layout.panel;
    const float scale = std::fabs(m_toPixels.a);
    const SDL_FRect panel = toSdl(p);
    SDL_SetRenderDrawColor(m_sdl, 245, 245, 245, 255);
    SDL_RenderFillRectF(m_sdl, &panel);
    SDL_SetRenderDrawColor(m_sdl, 90, 90, 90, 255);
    SDL_RenderDrawRectF(m_sdl, &panel);
    const float pad = p.size.width * 0.05f;
    drawPixelText(dialog->title, 30 * scale,
                  engine::Rect(p.origin.x + pad, p.origin.y + pad, p.size.width - 2 * pad,
                               p.size.height * 0.15f),
                  20, 20, 20);
    drawPixelText(dialog->message, 24 * scale,
                  engine::Rect(p.origin.x + pad, p.origin.y + pad + p.size.height * 0.18f,
                               p.size.width - 2 * pad, p.size.height * 0.4f),
                  50, 50, 50);
    for (const auto& [rect, label] :
         {std::pair{layout.cancel, dialog->cancelLabel}, {layout.install, dialog->installLabel}}) {
        const SDL_FRect button = toSdl(rect);
        SDL_SetRenderDrawColor(m_sdl, 60, 130, 220, 255);
        SDL_RenderFillRectF(m_sdl, &button);
        drawPixelText(label, 24 * scale, rect, 255, 255, 255);
    }
}

void Renderer::drawPixelText(const std::string& text, float sizePx, const engine::Rect& box,
                             unsigned char r, unsigned char g, unsigned char b) {
    if (text.empty())
        return;
    const TextureRef texture =
        textTexture(text, PlaceholderArt::fontPath(), std::max(1, static_cast<int>(sizePx)),
                    static_cast<int>(box.size.width), TTF_WRAPPED_ALIGN_CENTER);
    if (!texture.texture)
        return;
    const int tw = texture.width, th = texture.height;
    SDL_SetTextureColorMod(texture.texture, r, g, b);
    SDL_SetTextureAlphaMod(texture.texture, 255);
    const SDL_FRect d{box.origin.x + (box.size.width - tw) / 2,
                      box.origin.y + (box.size.height - th) / 2, static_cast<float>(tw),
                      static_cast<float>(th)};
    SDL_RenderCopyF(m_sdl, texture.texture, nullptr, &d);
}

void Renderer::fillScreen(unsigned char r, unsigned char g, unsigned char b, unsigned char alpha) {
    if (alpha == 0)
        return;
    SDL_SetRenderDrawColor(m_sdl, r, g, b, alpha);
    SDL_RenderFillRect(m_sdl, nullptr);
}

// ------------------------------------------------------------ [resources]

Renderer::TextureRef Renderer::uploadSurface(SDL_Surface* surface) {
    if (!surface)
        return {};
    TextureRef uploaded{SDL_CreateTextureFromSurface(m_sdl, surface), surface->w, surface->h,
                        isOpaque(surface)};
    SDL_FreeSurface(surface);
    if (!uploaded.texture)
        return {};
    SDL_SetTextureBlendMode(uploaded.texture, SDL_BLENDMODE_BLEND);
    return uploaded;
}

const Renderer::TextureRef& Renderer::textureFor(const engine::Texture2D& texture) {
    if (texture.isPlaceholder() && !m_role.empty())
        return roleTextureFor(texture);
    const std::string& key = texture.getName();
    if (auto known = m_byTexture.find(&texture);
        known != m_byTexture.end() && known->second.name == key)
        return *known->second.uploaded;
    if (m_byTexture.size() >= kMaxKnownTextures)
        m_byTexture.clear();
    auto it = m_textures.find(key);
    if (it == m_textures.end()) {
        SDL_Surface* surface = nullptr;
        if (!texture.isPlaceholder()) {
            surface = IMG_Load(texture.getFullPath().c_str());
            if (!surface)
                engine::Log::print("cannot decode image %s: %s", texture.getFullPath().c_str(),
                                   IMG_GetError());
        }
        // A file that does not decode is drawn like a missing one.
        const engine::Size size = texture.getContentSize();
        if (!surface && size.width > 0 && size.height > 0)
            surface = m_art.createSurface(key, size);
        it = m_textures.emplace(key, uploadSurface(surface)).first;
    }
    // Map nodes stay put, so the index may point into the map.
    m_byTexture[&texture] = KnownTexture{key, &it->second};
    return it->second;
}

// One picture may serve two buttons (the game-over screen's retry button
// wears the next button's); its stand-in then says what the button does.
const Renderer::TextureRef& Renderer::roleTextureFor(const engine::Texture2D& texture) {
    const std::string key = texture.getName() + "@" + m_role;
    auto it = m_textures.find(key);
    if (it == m_textures.end()) {
        const engine::Size size = texture.getContentSize();
        SDL_Surface* surface = size.width > 0 && size.height > 0
                                   ? m_art.createSurface(texture.getName(), size, m_role)
                                   : nullptr;
        it = m_textures.emplace(key, uploadSurface(surface)).first;
    }
    return it->second;
}

// A placeholder atlas is drawn for the cell size the label asks for, so the
// digits always fill their cells.
const Renderer::TextureRef& Renderer::atlasTextureFor(engine::LabelAtlas& label,
                                                      engine::Size& texSize) {
    engine::Texture2D* texture = label.getTexture();
    const int cw = label.getItemWidth(), ch = label.getItemHeight();
    if (!texture->isPlaceholder()) {
        const TextureRef& sdl = textureFor(*texture);
        texSize = engine::Size(static_cast<float>(sdl.width), static_cast<float>(sdl.height));
        return sdl;
    }
    constexpr int kCells = 16;
    texSize = engine::Size(static_cast<float>(kCells * cw), static_cast<float>(ch));
    const std::string key = texture->getName() + "#" + std::to_string(cw) + "x" +
                            std::to_string(ch) + "@" + std::to_string(label.getStartChar());
    auto it = m_textures.find(key);
    if (it == m_textures.end())
        it = m_textures
                 .emplace(key, uploadSurface(m_art.createAtlasSurface(
                                   texture->getName(), cw, ch, label.getStartChar(), kCells)))
                 .first;
    return it->second;
}

Renderer::TextureRef Renderer::textTexture(const std::string& text, const std::string& fontPath,
                                           int sizePx, int wrapPx, int align) {
    const auto key = std::make_tuple(text, fontPath, sizePx, wrapPx, align);
    if (auto it = m_texts.find(key); it != m_texts.end())
        return it->second;
    if (m_texts.size() >= kMaxCachedTexts) {
        for (auto& [k, tex] : m_texts)
            if (tex.texture)
                SDL_DestroyTexture(tex.texture);
        m_texts.clear();
    }
    TextureRef texture;
    if (TTF_Font* font = fontFor(fontPath, sizePx)) {
        TTF_SetFontWrappedAlign(font, align);
        SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(
            font, text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrapPx));
        texture = uploadSurface(surface);
    }
    m_texts.emplace(key, texture);
    return texture;
}

TTF_Font* Renderer::fontFor(const std::string& path, int sizePx) {
    const auto key = std::make_pair(path, sizePx);
    if (auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second;
    TTF_Font* font = TTF_OpenFont(path.c_str(), sizePx);
    if (!font)
        engine::Log::print("cannot open font %s: %s", path.c_str(), TTF_GetError());
    m_fonts.emplace(key, font);
    return font;
}
