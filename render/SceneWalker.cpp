#include "render/SceneWalker.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/Director.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/LabelTTF.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/ProgressTimer.hpp"
#include "engine/Sprite.hpp"
#include "engine/TransitionFade.hpp"
#include "engine/View.hpp"

namespace render {

namespace {

// A placeholder atlas is drawn for the cell size the label asks for, so the
// digits always fill their cells.
constexpr int kAtlasCells = 16;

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

} // namespace

SceneWalker::SceneWalker(Canvas& canvas, engine::Size frameSize)
    : m_canvas(canvas), m_frameSize(frameSize) {}

void SceneWalker::updateProjection() {
    // The design resolution is set at launch, after the renderer exists.
    const auto* view = engine::Director::getInstance()->getView();
    // Design (origin bottom left, y up) to pixels (origin top left, y down).
    m_toPixels = engine::AffineTransform{};
    m_toPixels.a = view->getScaleX();
    m_toPixels.d = -view->getScaleY();
    m_toPixels.ty = m_frameSize.height;
}

void SceneWalker::drawScene(engine::Scene* scene) {
    updateProjection();
    if (!scene)
        return;
    if (auto* fade = dynamic_cast<engine::TransitionFade*>(scene)) {
        engine::Scene* shown = fade->isShowingInScene() ? fade->getInScene() : fade->getOutScene();
        if (shown)
            visit(shown, m_toPixels, 255);
        if (const std::uint8_t dark = fade->getFadeOpacity(); dark > 0)
            m_canvas.fillRect(nullptr, {0, 0, 0, dark});
        return;
    }
    visit(scene, m_toPixels, 255);
}

// Opacity is each node's own, as on the phone; only a menu item lends its
// opacity to its pictures (a faded-in button, an invisible touch area), so
// `cap` limits the opacity below a menu item.
void SceneWalker::visit(engine::Node* node, const engine::AffineTransform& parent,
                        std::uint8_t cap) {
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
bool SceneWalker::isHiddenPart(const engine::Node* parent, const engine::Node* child) const {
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
void SceneWalker::drawDetachedImages(engine::MenuItem* item, const engine::AffineTransform& t,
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

void SceneWalker::drawNode(engine::Node* node, const engine::AffineTransform& t, float opacity) {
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

void SceneWalker::drawSprite(engine::Sprite* sprite, const engine::AffineTransform& t,
                             float opacity) {
    const engine::SpriteFrame* frame = sprite->getDisplayFrame();
    if (!frame || !frame->getTexture())
        return;
    drawFrameQuad(*frame, sprite->getContentSize(), t, opacity, sprite->isFlipX(),
                  sprite->isFlipY(), engine::Rect(0, 0, 1, 1), sprite->getColor());
}

// A frame's rect is its place in the texture with its displayed size (a
// rotated frame occupies height × width there); a trimmed frame sits inside
// its original size, moved by its offset.
void SceneWalker::drawFrameQuad(const engine::SpriteFrame& frame, const engine::Size& contentSize,
                                const engine::AffineTransform& t, float opacity, bool flipX,
                                bool flipY, const engine::Rect& fraction,
                                const engine::Color3B& tint) {
    const Canvas::Texture texture = m_canvas.imageTexture(*frame.getTexture(), m_role);
    if (!texture)
        return;
    const engine::Rect& rect = frame.getRect();
    const Canvas::Region region{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height,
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

void SceneWalker::drawAtlas(engine::LabelAtlas* label, const engine::AffineTransform& t,
                            float opacity) {
    const int cw = label->getItemWidth(), ch = label->getItemHeight();
    engine::Texture2D* source = label->getTexture();
    if (!source || cw <= 0 || ch <= 0)
        return;
    Canvas::Texture texture;
    if (source->isPlaceholder())
        texture = m_canvas.atlasTexture(*source, cw, ch, label->getStartChar(), kAtlasCells);
    else
        texture = m_canvas.imageTexture(*source, m_role);
    if (!texture)
        return;
    // A placeholder atlas is drawn as one row of cells, whatever its texture.
    const engine::Size texSize =
        source->isPlaceholder()
            ? engine::Size(static_cast<float>(kAtlasCells * cw), static_cast<float>(ch))
            : engine::Size(static_cast<float>(texture.width), static_cast<float>(texture.height));
    const int columns = std::max(1, static_cast<int>(texSize.width) / cw);
    const int rows = std::max(1, static_cast<int>(texSize.height) / ch);
    const std::string& text = label->getString();
    for (std::size_t k = 0; k < text.size(); ++k) {
        const int cell =
            static_cast<unsigned char>(text[k]) - static_cast<unsigned char>(label->getStartChar());
        if (cell < 0 || cell >= columns * rows)
            continue;
        const Canvas::Region region{static_cast<float>((cell % columns) * cw),
                                    static_cast<float>((cell / columns) * ch),
                                    static_cast<float>(cw), static_cast<float>(ch), false};
        drawRegion(texture, region, engine::Rect(0, 0, region.w, region.h),
                   engine::Vec2(static_cast<float>(k) * cw, 0), t, opacity, label->getColor());
    }
}

void SceneWalker::drawText(engine::LabelTTF* label, const engine::AffineTransform& t,
                           float opacity) {
    if (label->getString().empty())
        return;
    const float scale = std::fabs(m_toPixels.a);
    const int sizePx = std::max(1, static_cast<int>(std::lround(label->getFontSize() * scale)));
    const engine::Size& dims = label->getDimensions();
    const int wrapPx = dims.width > 0 ? static_cast<int>(dims.width * scale) : 0;
    Canvas::Align align = Canvas::Align::Left;
    if (label->getHorizontalAlignment() == engine::TextAlignment::Center)
        align = Canvas::Align::Center;
    else if (label->getHorizontalAlignment() == engine::TextAlignment::Right)
        align = Canvas::Align::Right;
    const Canvas::Texture texture =
        m_canvas.textTexture(label->getString(), label->getFontName(), sizePx, wrapPx, align);
    if (!texture)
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
    drawRegion(texture, Canvas::Region{0, 0, static_cast<float>(pw), static_cast<float>(ph), false},
               engine::Rect(0, 0, static_cast<float>(pw), static_cast<float>(ph)), engine::Vec2(),
               t.concat(shrink), opacity, label->getColor());
}

void SceneWalker::drawProgress(engine::ProgressTimer* timer, const engine::AffineTransform& t,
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

void SceneWalker::drawRegion(const Canvas::Texture& texture, const Canvas::Region& region,
                             const engine::Rect& shown, const engine::Vec2& at,
                             const engine::AffineTransform& t, float opacity,
                             const engine::Color3B& tint) {
    m_canvas.drawQuad(Canvas::Quad{texture, region, shown, at, t, opacity, tint});
}

} // namespace render
