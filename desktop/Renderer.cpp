/*
 * Draws the running scene through SDL, then the ad banners over it. drawFrame sets up m_toPixels
 * and clears the target, visit walks the node tree with accumulated transforms, and drawNode picks
 * the drawing code by node type; sprites, digits, texts and bars all end in drawTexturedQuad.
 * Textures and fonts are made on first use and kept in maps that the renderer owns until its
 * destructor. Failed loads are kept as null too, so they are not retried each frame. Text and font
 * sizes depend on the scale in m_toPixels, so drawFrame has to set it first. SDL_RenderPresent is
 * not called here.
 */
#include "desktop/Renderer.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "desktop/PlaceholderArt.hpp"
#include "engine/Director.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/LabelTTF.hpp"
#include "engine/Log.hpp"
#include "engine/PluginManager.hpp"
#include "engine/ProgressTimer.hpp"
#include "engine/Sprite.hpp"
#include "engine/StandInAds.hpp"
#include "engine/TransitionFade.hpp"
#include "engine/View.hpp"

namespace {

// SDL_RenderGeometry takes opacity from the vertices and ignores a texture's alpha modulation, so
// it has to travel here. Clamping comes before the cast because a float outside the range of Uint8
// has no defined result; adding 0.5 rounds, so 0.5 becomes 128.
SDL_Vertex vertex(const engine::Vec2& p, float u, float v, float opacity) {
    SDL_Vertex out;
    out.position = {p.x, p.y};
    out.color = {255, 255, 255,
                 static_cast<Uint8>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f)};
    out.tex_coord = {u, v};
    return out;
}

} // namespace

Renderer::Renderer(SDL_Renderer* sdl, engine::Size frameSize, const PlaceholderArt& art)
    : m_sdl(sdl), m_frameSize(frameSize), m_art(art) {
    // This mode covers fills and outlines, such as the fade and the banners. Textures have their
    // own mode, set in uploadSurface.
    SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_BLEND);
}

// The SDL renderer must still exist at this point, since destroying it frees its textures as well.
// Fonts likewise have to be closed before SDL_ttf shuts down.
Renderer::~Renderer() {
    for (auto& [name, tex] : m_textures)
        SDL_DestroyTexture(tex);
    for (auto& [key, tex] : m_texts)
        SDL_DestroyTexture(tex);
    for (auto& [size, font] : m_fonts)
        TTF_CloseFont(font);
}

void Renderer::drawFrame() {
    // The design resolution is set at launch, after the renderer exists.
    const auto* view = engine::Director::getInstance()->getView();
    // Design (origin bottom left, y up) to pixels (origin top left, y down).
    m_toPixels = engine::AffineTransform{};
    // The negative y scale and the shift by the frame height turn the axis over: at scale 2 in a
    // frame 1920 high, design y 100 lands at -200 + 1920 = 1720.
    m_toPixels.a = view->getScaleX();
    m_toPixels.d = -view->getScaleY();
    m_toPixels.ty = m_frameSize.height;
    SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
    SDL_RenderClear(m_sdl);
    drawScene(engine::Director::getInstance()->getRunningScene());
    drawAds();
}

// Without a scene the frame stays black from the clear. During a fade only one of the two scenes
// is drawn, with black laid over it at the fade's opacity, so the swap can happen while the black
// hides it.
void Renderer::drawScene(engine::Scene* scene) {
    if (!scene)
        return;
    if (auto* fade = dynamic_cast<engine::TransitionFade*>(scene)) {
        engine::Scene* shown = fade->isShowingInScene() ? fade->getInScene() : fade->getOutScene();
        if (shown)
            visit(shown, m_toPixels, 1.0f);
        fillScreen(0, 0, 0, fade->getFadeOpacity());
        return;
    }
    visit(scene, m_toPixels, 1.0f);
}

// An invisible node hides its whole subtree. Children with a negative z order are drawn before the
// node and the others after it. The first loop stops at the first child that is not negative, so
// the list must already be sorted by z order.
void Renderer::visit(engine::Node* node, const engine::AffineTransform& parent,
                     float parentOpacity) {
    if (!node->isVisible())
        return;
    const engine::AffineTransform t = parent.concat(node->getNodeToParentTransform());
    // Opacity is the node's own; a faded parent does not fade its children,
    // except that a fully transparent container hides nothing either.
    (void)parentOpacity;
    const float opacity = node->getOpacity() / 255.0f;
    const auto& children = node->getChildren();
    std::size_t k = 0;
    for (; k < children.size() && children[k]->getZOrder() < 0; ++k)
        visit(children[k].get(), t, opacity);
    drawNode(node, t, opacity);
    for (; k < children.size(); ++k)
        visit(children[k].get(), t, opacity);
}

// A node that matches none of these types draws nothing itself, but visit still goes through its
// children, so plain nodes work as containers.
void Renderer::drawNode(engine::Node* node, const engine::AffineTransform& t, float opacity) {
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
                  sprite->isFlipY(), engine::Rect(0, 0, 1, 1));
}

// Draws the part of a frame given by `fraction`, in shares of the trimmed picture from its bottom
// left corner. Full sprites pass (0, 0, 1, 1); progress bars pass less. The same share is cut from
// the texture and from the local area, so a partial picture is cropped and not squeezed.
void Renderer::drawFrameQuad(const engine::SpriteFrame& frame, const engine::Size& contentSize,
                             const engine::AffineTransform& t, float opacity, bool flipX,
                             bool flipY, const engine::Rect& fraction) {
    engine::Texture2D* texture = frame.getTexture();
    SDL_Texture* sdlTexture = textureFor(*texture);
    if (!sdlTexture)
        return;
    const engine::Size texSize = texture->getContentSize();
    const engine::Rect& rect = frame.getRect();
    // A frame without an original size is centred in the node's content size instead.
    const engine::Size orig =
        frame.getOriginalSize().width > 0 ? frame.getOriginalSize() : contentSize;
    // Trimmed frames sit inside their original size, moved by the offset.
    const float w = frame.isRotated() ? rect.size.height : rect.size.width;
    // For a rotated frame, rect describes the area as stored in the sheet, so its sides swap to
    // give the upright size: a stored 40 × 60 is shown as 60 × 40.
    const float h = frame.isRotated() ? rect.size.width : rect.size.height;
    // With an original width of 100, a trimmed width of 60 and an offset of 5, the picture starts
    // at 20 + 5 = 25.
    const float x0 = (orig.width - w) / 2 + frame.getOffset().x;
    const float y0 = (orig.height - h) / 2 + frame.getOffset().y;

    engine::Rect local(x0 + fraction.origin.x * w, y0 + fraction.origin.y * h,
                       fraction.size.width * w, fraction.size.height * h);
    // Texture rows run downwards while fractions run upwards, hence the turned y. The lowest 30%
    // of a picture 100 high starts at row (1 - 0 - 0.3) * 100 = 70.
    engine::Rect src(rect.origin.x + fraction.origin.x * w,
                     rect.origin.y + (1 - fraction.origin.y - fraction.size.height) * h,
                     fraction.size.width * w, fraction.size.height * h);
    engine::AffineTransform flipped = t;
    if (flipX || flipY) {
        // Mirrors about the middle of the original size, not of the trimmed part, so the offset is
        // mirrored too: a picture from 25 to 85 in a width of 100 moves to 15 to 75. The flip acts
        // in local space, before the node's transform.
        engine::AffineTransform f;
        f.a = flipX ? -1 : 1;
        f.d = flipY ? -1 : 1;
        f.tx = flipX ? orig.width : 0;
        f.ty = flipY ? orig.height : 0;
        flipped = t.concat(f);
    }
    drawTexturedQuad(sdlTexture, texSize.width, texSize.height, src, local, flipped, opacity,
                     frame.isRotated());
}

// Maps the `src` pixels of the texture onto the `local` rectangle and sends it through t corner by
// corner, so turned and skewed nodes need no special case. Texture coordinates are shares of texW
// and texH, which must be in the same units as src.
void Renderer::drawTexturedQuad(SDL_Texture* texture, float texW, float texH,
                                const engine::Rect& src, const engine::Rect& local,
                                const engine::AffineTransform& t, float opacity, bool rotated) {
    // Keeps the divisions below from dividing by zero, and drops empty areas such as a bar at 0%.
    if (texW <= 0 || texH <= 0 || local.size.width <= 0 || local.size.height <= 0)
        return;
    const float l = local.origin.x, b = local.origin.y;
    const float r = l + local.size.width, top = b + local.size.height;
    // v0 is the upper edge in the image and v1 the lower one, so the bottom corners take v1 in the
    // upright case.
    float u0 = src.origin.x / texW, v0 = src.origin.y / texH;
    float u1 = (src.origin.x + src.size.width) / texW;
    float v1 = (src.origin.y + src.size.height) / texH;
    // Corners: bottom-left, bottom-right, top-right, top-left (local, y up).
    SDL_Vertex v[4];
    if (!rotated) {
        v[0] = vertex(t.apply({l, b}), u0, v1, opacity);
        v[1] = vertex(t.apply({r, b}), u1, v1, opacity);
        v[2] = vertex(t.apply({r, top}), u1, v0, opacity);
        v[3] = vertex(t.apply({l, top}), u0, v0, opacity);
    } else {
        // A sheet frame stored turned 90° clockwise.
        u1 = (src.origin.x + src.size.height) / texW;
        // The stored area is as wide as the picture is high, so u spans the height and v the
        // width. The picture's bottom left corner is then found at the stored top left, and the
        // others follow round.
        v1 = (src.origin.y + src.size.width) / texH;
        v[0] = vertex(t.apply({l, b}), u0, v0, opacity);
        v[1] = vertex(t.apply({r, b}), u0, v1, opacity);
        v[2] = vertex(t.apply({r, top}), u1, v1, opacity);
        v[3] = vertex(t.apply({l, top}), u1, v0, opacity);
    }
    // Two triangles that share the diagonal from bottom left to top right.
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_sdl, texture, v, 4, indices, 6);
}

// Draws one cell per byte of the string, left to right from the node's origin. Cells are looked up
// by their distance from the label's start character.
void Renderer::drawAtlas(engine::LabelAtlas* label, const engine::AffineTransform& t,
                         float opacity) {
    engine::Texture2D* texture = label->getTexture();
    const int cw = label->getItemWidth(), ch = label->getItemHeight();
    if (!texture || cw <= 0 || ch <= 0)
        return;
    SDL_Texture* sdlTexture = nullptr;
    engine::Size texSize = texture->getContentSize();
    if (texture->isPlaceholder()) {
        // Drawn for this cell size, so the digits always fill their cells.
        const std::string key = texture->getName() + "#" + std::to_string(cw) + "x" +
                                std::to_string(ch) + label->getStartChar();
        // Cell size and start character are part of the key because the drawn sheet depends on
        // them; two labels using one image with different cells get a sheet each. The suffix also
        // sets these entries apart from the plain names used by textureFor.
        auto it = m_textures.find(key);
        if (it == m_textures.end())
            it = m_textures
                     .emplace(key, uploadSurface(m_art.createAtlasSurface(
                                       texture->getName(), cw, ch, label->getStartChar(), 16)))
                     .first;
        sdlTexture = it->second;
        // The drawn sheet is a single row of 16 cells, so its size replaces the one the texture
        // reports.
        texSize = engine::Size(16.0f * cw, static_cast<float>(ch));
    } else {
        sdlTexture = textureFor(*texture);
    }
    if (!sdlTexture)
        return;
    // At least one column, since this is a divisor below and a texture narrower than a cell would
    // give zero.
    const int columns = std::max(1, static_cast<int>(texSize.width) / cw);
    const std::string& text = label->getString();
    for (std::size_t k = 0; k < text.size(); ++k) {
        // The casts keep bytes above 127 from turning negative. With start character '0' and 4
        // columns, '5' is cell 5: column 1, row 1.
        const int cell =
            static_cast<unsigned char>(text[k]) - static_cast<unsigned char>(label->getStartChar());
        // A character before the start character is left blank but keeps its place, as the
        // position comes from k.
        if (cell < 0)
            continue;
        const engine::Rect src(static_cast<float>((cell % columns) * cw),
                               static_cast<float>((cell / columns) * ch), static_cast<float>(cw),
                               static_cast<float>(ch));
        const engine::Rect local(static_cast<float>(k * cw), 0, static_cast<float>(cw),
                                 static_cast<float>(ch));
        drawTexturedQuad(sdlTexture, texSize.width, texSize.height, src, local, t, opacity, false);
    }
}

// Renders the string once per key and reuses the texture. Vertical alignment is not part of the
// key because it only moves the finished picture.
void Renderer::drawText(engine::LabelTTF* label, const engine::AffineTransform& t, float opacity) {
    if (label->getString().empty())
        return;
    const engine::Size box = label->getContentSize();
    const int size = std::max(1, static_cast<int>(label->getFontSize()));
    const auto key = std::make_tuple(label->getString(), size, static_cast<int>(box.width),
                                     static_cast<int>(box.height),
                                     static_cast<int>(label->getHorizontalAlignment()));
    auto it = m_texts.find(key);
    if (it == m_texts.end()) {
        TTF_Font* font = fontFor(static_cast<float>(size));
        SDL_Texture* texture = nullptr;
        if (font) {
            const SDL_Color white{255, 255, 255, 255};
            // The wrap width is in pixels, like the font size, so lines break at the same place
            // whatever the window scale. Zero leaves only the line breaks in the text itself.
            const Uint32 wrap =
                label->getDimensions().width > 0
                    ? static_cast<Uint32>(label->getDimensions().width * m_toPixels.a)
                    : 0;
            SDL_Surface* surface =
                TTF_RenderUTF8_Blended_Wrapped(font, label->getString().c_str(), white, wrap);
            texture = uploadSurface(surface);
        }
        // Stored even when null, so a text that cannot be rendered is not tried again each frame.
        it = m_texts.emplace(key, texture).first;
    }
    if (!it->second)
        return;
    int pw = 0, ph = 0;
    SDL_QueryTexture(it->second, nullptr, nullptr, &pw, &ph);
    // The text was rendered in pixels; w and h are its size in design units.
    const float w = pw / m_toPixels.a, h = ph / m_toPixels.a;
    // Place the rendered text inside the label's box by its alignment.
    float x = 0;
    if (label->getHorizontalAlignment() == engine::TextAlignment::Center)
        x = (box.width - w) / 2;
    else if (label->getHorizontalAlignment() == engine::TextAlignment::Right)
        x = box.width - w;
    // Local y points up, so the top position is the box height less the text height. In a box of
    // 200 × 40, a text of 150 × 20 sits at y = 20 for top, 10 for centre and 0 for bottom; centred
    // across, x is 25.
    float y = box.height - h; // top
    if (label->getVerticalAlignment() == engine::VerticalTextAlignment::Center)
        y = (box.height - h) / 2;
    else if (label->getVerticalAlignment() == engine::VerticalTextAlignment::Bottom)
        y = 0;
    // A label without a set width is centred both ways, which overrides the alignments chosen
    // above.
    if (label->getDimensions().width <= 0) {
        x = (box.width - w) / 2;
        y = (box.height - h) / 2;
    }
    const engine::Color3B c = label->getColor();
    SDL_SetTextureColorMod(it->second, c.r, c.g, c.b);
    drawTexturedQuad(it->second, static_cast<float>(pw), static_cast<float>(ph),
                     engine::Rect(0, 0, static_cast<float>(pw), static_cast<float>(ph)),
                     engine::Rect(x, y, w, h), t, opacity, false);
}

// Turns the percentage into the shown fraction of the sprite's frame and lets drawFrameQuad crop
// it. The picture is placed in the timer's content size, while the flips come from the sprite.
void Renderer::drawProgress(engine::ProgressTimer* timer, const engine::AffineTransform& t,
                            float opacity) {
    engine::Sprite* sprite = timer->getSprite();
    if (!sprite || !sprite->getDisplayFrame())
        return;
    const float p = std::clamp(timer->getPercentage(), 0.0f, 100.0f) / 100.0f;
    engine::Rect fraction(0, 0, 1, 1);
    if (timer->getType() == engine::ProgressTimerType::Bar) {
        const engine::Vec2 rate = timer->getBarChangeRate();
        const engine::Vec2 mid = timer->getMidpoint();
        // The shown part grows from the midpoint along each axis that changes.
        const float fx = rate.x > 0 ? p : 1, fy = rate.y > 0 ? p : 1;
        fraction = engine::Rect(mid.x * (1 - fx), mid.y * (1 - fy), fx, fy);
    } else {
        fraction = engine::Rect(0, 0, 1, p); // radial shown as a rising fill
    }
    drawFrameQuad(*sprite->getDisplayFrame(), timer->getContentSize(), t, opacity,
                  sprite->isFlipX(), sprite->isFlipY(), fraction);
}

void Renderer::drawAds() {
    auto* plugins = engine::PluginManager::getInstance();
    int row = 0;
    for (const char* name :
         {"AdsAdmob", "AdsNend", "AdsImobile", "AdsWingit", "AdsAmoad", "AdsAdstir"}) {
        // The cast of a null plugin gives null, so one that is not loaded is skipped like one that
        // is not showing.
        auto* ads = dynamic_cast<engine::StandInAds*>(plugins->getLoadedPlugin(name));
        if (!ads || !ads->isShowing())
            continue;
        // A banner-sized stand-in at the bottom of the frame, one per network.
        const float h = 50 * m_toPixels.a;
        const float w = 320 * m_toPixels.a;
        // Banners are placed straight in pixels, y down, and stack upwards in list order. At scale
        // 2 each is 100 high, so the second starts 200 above the bottom edge. row grows only for
        // shown ones, which leaves no gaps.
        SDL_FRect r{(m_frameSize.width - w) / 2, m_frameSize.height - h * (row + 1), w, h};
        SDL_SetRenderDrawColor(m_sdl, 250, 220, 60, 230);
        SDL_RenderFillRectF(m_sdl, &r);
        SDL_SetRenderDrawColor(m_sdl, 40, 40, 40, 255);
        SDL_RenderDrawRectF(m_sdl, &r);
        // Without a font the banner is still drawn, just without its name.
        if (TTF_Font* font = fontFor(20)) {
            const std::string text = std::string("AD · ") + name;
            SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{40, 40, 40, 255});
            if (SDL_Texture* tex = uploadSurface(s)) {
                int tw = 0, th = 0;
                SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
                SDL_FRect d{r.x + (r.w - tw) / 2, r.y + (r.h - th) / 2, static_cast<float>(tw),
                            static_cast<float>(th)};
                SDL_RenderCopyF(m_sdl, tex, nullptr, &d);
                // This texture is made anew for each frame and is not in a cache, so it has to be
                // freed here.
                SDL_DestroyTexture(tex);
            }
        }
        ++row;
    }
}

// A null rectangle covers the whole target. The alpha works only because the constructor turned
// blending on; at 255 the scene is fully covered.
void Renderer::fillScreen(unsigned char r, unsigned char g, unsigned char b, unsigned char alpha) {
    if (alpha == 0)
        return;
    SDL_SetRenderDrawColor(m_sdl, r, g, b, alpha);
    SDL_RenderFillRect(m_sdl, nullptr);
}

// Takes over the surface and frees it whether or not the upload works, so callers must not touch
// it afterwards. Null is accepted and passed on as null, which lets callers hand over a failed
// render without checking.
SDL_Texture* Renderer::uploadSurface(SDL_Surface* surface) {
    if (!surface)
        return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(m_sdl, surface);
    SDL_FreeSurface(surface);
    if (texture)
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

SDL_Texture* Renderer::textureFor(const engine::Texture2D& texture) {
    const std::string& key = texture.getName();
    if (auto it = m_textures.find(key); it != m_textures.end())
        return it->second;
    SDL_Surface* surface = nullptr;
    if (!texture.isPlaceholder())
        surface = IMG_Load(texture.getFullPath().c_str());
    if (!surface) {
        if (!texture.isPlaceholder())
            engine::Log::print("cannot decode image: %s", texture.getFullPath().c_str());
        const engine::Size size = texture.getContentSize();
        surface = size.width > 0 ? m_art.createSurface(key, size) : nullptr;
    }
    SDL_Texture* uploaded = uploadSurface(surface);
    m_textures.emplace(key, uploaded);
    return uploaded;
}

// Takes a size in design units and opens the font in real pixels, so text stays sharp in scaled
// windows: 20 at scale 1.5 gives 30. Fonts are shared by rounded pixel size, and a failed one is
// kept as null so that it is logged once per size. The result stays owned by m_fonts.
TTF_Font* Renderer::fontFor(float size) {
    const int px = std::max(1, static_cast<int>(std::lround(size * m_toPixels.a)));
    if (auto it = m_fonts.find(px); it != m_fonts.end())
        return it->second;
    TTF_Font* font = TTF_OpenFont(PlaceholderArt::fontPath().c_str(), px);
    if (!font)
        engine::Log::print("cannot open font %s: %s", PlaceholderArt::fontPath().c_str(),
                           TTF_GetError());
    m_fonts.emplace(px, font);
    return font;
}
