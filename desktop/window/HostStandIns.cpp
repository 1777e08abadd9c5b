#include "desktop/window/HostStandIns.hpp"

#include <algorithm>
#include <utility>

#include "desktop/window/DesktopHost.hpp"
#include "engine/PluginManager.hpp"
#include "engine/StandInAds.hpp"

namespace {

const char* const kBannerPlugins[] = {"AdsAdmob",  "AdsNend",  "AdsImobile",
                                      "AdsWingit", "AdsAmoad", "AdsAdstir"};

} // namespace

void HostStandIns::draw(engine::Size frameSize, float scale) {
    drawBanners(frameSize, scale);
    drawDialog(frameSize, scale);
}

void HostStandIns::drawBanners(engine::Size frame, float scale) {
    auto* plugins = engine::PluginManager::getInstance();
    // A phone banner (320 × 50 points) spans nearly the full design width.
    const float w = 600 * scale, h = 94 * scale;
    // Separate counts stack banners away from their own edge: the first two at the top get y = 0
    // and y = h, the first two at the bottom get height − h and height − 2h. Centred ones are not
    // counted and share one place.
    int fromTop = 0, fromBottom = 0;
    for (const char* name : kBannerPlugins) {
        auto* ads = dynamic_cast<engine::StandInAds*>(plugins->getLoadedPlugin(name));
        if (!ads || !ads->isShowing())
            continue;
        const int pos = ads->getPosition();
        const bool top =
            pos >= engine::ProtocolAds::kPosTop && pos <= engine::ProtocolAds::kPosTopRight;
        const bool centre = pos == engine::ProtocolAds::kPosCenter;
        float x = (frame.width - w) / 2;
        if (pos == engine::ProtocolAds::kPosTopLeft || pos == engine::ProtocolAds::kPosBottomLeft)
            x = 0;
        if (pos == engine::ProtocolAds::kPosTopRight || pos == engine::ProtocolAds::kPosBottomRight)
            x = frame.width - w;
        float y = frame.height - h * static_cast<float>(++fromBottom);
        // The bottom slot was already taken by the increment above, so a top or centre banner has
        // to give it back.
        if (top) {
            --fromBottom;
            y = h * static_cast<float>(fromTop++);
        } else if (centre) {
            --fromBottom;
            y = (frame.height - h) / 2;
        }
        const engine::Rect r(x, y, w, h);
        m_canvas.fillRect(&r, {250, 220, 60, 235});
        m_canvas.outlineRect(r, {40, 40, 40, 255});
        drawPixelText(std::string("AD · ") + name, 26 * scale, r, {40, 40, 40, 255});
    }
}

// Worked through for a 640 × 960 frame: the panel is 512 × 384 at (64, 288), pad is 25.6, and each
// button is 217.6 × 76.8 with its top at 569.6. Three pads share the width with the two buttons:
// left, between and right.
HostStandIns::DialogLayout HostStandIns::dialogLayout(engine::Size frame) {
    const float w = frame.width * 0.8f, h = std::min(frame.height * 0.4f, w * 0.8f);
    const float x = (frame.width - w) / 2, y = (frame.height - h) / 2;
    const float pad = w * 0.05f, bh = h * 0.2f, bw = (w - 3 * pad) / 2;
    const float by = y + h - pad - bh;
    return {engine::Rect(x, y, w, h), engine::Rect(x + pad, by, bw, bh),
            engine::Rect(x + 2 * pad + bw, by, bw, bh)};
}

// The host's own dialog on a phone; here a plain box over everything.
void HostStandIns::drawDialog(engine::Size frame, float scale) {
    const auto* host = dynamic_cast<const DesktopHost*>(engine::HostAccess::current());
    const auto dialog = host ? host->lastDialog() : std::nullopt;
    if (!dialog)
        return;
    m_canvas.fillRect(nullptr, {0, 0, 0, 120});
    const DialogLayout layout = dialogLayout(frame);
    const engine::Rect& p = layout.panel;
    m_canvas.fillRect(&p, {245, 245, 245, 255});
    m_canvas.outlineRect(p, {90, 90, 90, 255});
    const float pad = p.size.width * 0.05f;
    drawPixelText(dialog->title, 30 * scale,
                  engine::Rect(p.origin.x + pad, p.origin.y + pad, p.size.width - 2 * pad,
                               p.size.height * 0.15f),
                  {20, 20, 20, 255});
    drawPixelText(dialog->message, 24 * scale,
                  engine::Rect(p.origin.x + pad, p.origin.y + pad + p.size.height * 0.18f,
                               p.size.width - 2 * pad, p.size.height * 0.4f),
                  {50, 50, 50, 255});
    for (const auto& [rect, label] :
         {std::pair{layout.cancel, dialog->cancelLabel}, {layout.install, dialog->installLabel}}) {
        m_canvas.fillRect(&rect, {60, 130, 220, 255});
        drawPixelText(label, 24 * scale, rect, {255, 255, 255, 255});
    }
}

void HostStandIns::drawPixelText(const std::string& text, float sizePx, const engine::Rect& box,
                                 render::Canvas::Colour colour) {
    if (text.empty())
        return;
    // The size is cut to whole pixels and held at 1 or more, so a tiny scale still asks for a
    // valid size.
    const render::Canvas::Texture texture =
        m_canvas.textTexture(text, {}, std::max(1, static_cast<int>(sizePx)),
                             static_cast<int>(box.size.width), render::Canvas::Align::Center);
    if (!texture)
        return;
    const auto tw = static_cast<float>(texture.width), th = static_cast<float>(texture.height);
    // A texture taller than the box gives a negative half difference, so it sticks out equally
    // above and below.
    m_canvas.drawUnscaled(
        texture,
        {box.origin.x + (box.size.width - tw) / 2, box.origin.y + (box.size.height - th) / 2},
        colour);
}
