/*
 * Fills numbered slots with downloaded pictures and turns each into a button of one shared menu,
 * with one button showing at a time. configure() requests a picture, onDownloaded() has it kept as
 * the slot's file, and load() makes the hidden button from that file. From then on tick() runs the
 * timer down, and showNext() puts the menu on the layer and moves to the next filled slot.
 * Switching off detaches the menu but keeps the buttons and the current slot, so the rotation
 * carries on from there.
 */
#include "online/IconAds.hpp"

#include "engine/FileUtils.hpp"
#include "engine/Layer.hpp"
#include "engine/Log.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "online/AdClock.hpp"
#include "online/AdImages.hpp"
#include "online/CommonFunction.hpp"

namespace {

constexpr float kWidth = 100.0f;
constexpr float kInterval = 31.0f;
constexpr float kResumeDelay = 1.0f;
constexpr int kMenuZ = 10000;

// Where the picture of slot `index` is kept between its download and its
// button.
std::string filePath(int index) {
    return engine::FileUtils::getInstance()->getWritablePath() + "iconads" + std::to_string(index) +
           ".png";
}

} // namespace

IconAds::IconAds() : m_alive(std::make_shared<IconAds*>(this)) {}

// The buttons call back through a plain `this`, so the menu must not stay clickable on a layer
// that outlives this object.
IconAds::~IconAds() {
    AdImages::detach(m_menu.get());
}

engine::MenuItemImage* IconAds::item(int index) const {
    return index >= 0 && index < kSlots ? m_items[index].get() : nullptr;
}

const std::string& IconAds::link(int index) const {
    static const std::string none;
    return index >= 0 && index < kSlots ? m_links[index] : none;
}

bool IconAds::any() const {
    for (const auto& filled : m_items) {
        if (filled) {
            return true;
        }
    }
    return false;
}

void IconAds::setEnabled(bool flag) {
    ++m_changes;
    m_enabled = flag;
    if (engine::MenuItemImage* shown = item(m_current)) {
        shown->setVisible(flag);
    }
    if (flag) {
        return;
    }
    if (m_menu && m_menu->getParent() != nullptr) {
        m_menu->removeFromParent(true);
    }
    // The menu returns only when showNext() runs, so the wait is set to one second instead of what
    // was left of the 31.
    m_timer = kResumeDelay;
    m_timerFrame.reset();
}

void IconAds::setPosition(const engine::Vec2& pos) {
    ++m_changes;
    m_position = pos;
}

void IconAds::setCount(int count) {
    ++m_changes;
    m_count = count;
}

void IconAds::configure(int index, const std::string& imageUrl, const std::string& linkUrl) {
    if (index < 0 || index >= kSlots) {
        engine::Log::print("icon ad slot %d out of range; ignored", index);
        return;
    }
    // A slot counts as taken only once its button exists: until then a further call replaces the
    // link and requests the picture again.
    if (m_items[index]) {
        return;
    }
    m_links[index] = linkUrl;
    AdImages::request(
        imageUrl, std::to_string(index),
        [alive = std::weak_ptr(m_alive), index](const engine::HttpResponse& response) {
            if (const auto self = alive.lock()) {
                (*self)->onDownloaded(index, response);
            }
        });
}

void IconAds::onDownloaded(int index, const engine::HttpResponse& response) {
    const std::optional<engine::Size> size = AdImages::keep(response, filePath(index));
    if (!size) {
        return;
    }
    load(index, size);
}

void IconAds::load(int index, std::optional<engine::Size> checkedSize) {
    ++m_changes;
    if (!m_menu) {
        m_menu = engine::Menu::create();
        m_menu->setPosition(0, 0);
    }
    if (index < 0 || index >= kSlots || m_items[index]) {
        return;
    }
    const std::string path = filePath(index);
    if (AdImages::widthOf(path, checkedSize) <= 0.0f) {
        engine::Log::print("icon ads file %s is not an image; not shown", path.c_str());
        return;
    }
    auto icon =
        engine::MenuItemImage::create(path, path, [this](engine::MenuItem* s) { clicked(s); });
    const float width = icon->getContentSize().width;
    if (width <= 0.0f) {
        engine::Log::print("icon ads image %s has no width; not shown", path.c_str());
        return;
    }
    icon->setPosition(m_position);
    icon->setVisible(false);
    // Brings every picture to a width of 100 whatever its file holds: one 200 wide gets a scale of
    // 0.5. The check above keeps a zero width from being the divisor.
    icon->setScale(kWidth / width);
    m_items[index] = icon;
    m_menu->addItem(icon);
}

void IconAds::tick(float dt, engine::Layer* layer) {
    if (!m_enabled || !any() || !m_menu) {
        return;
    }
    if (!AdClock::firstRunInFrame(m_timerFrame)) {
        return;
    }
    m_timer -= dt;
    if (m_timer > 0.0f) {
        return;
    }
    // Adding instead of assigning keeps the overshoot: a timer at -0.25 becomes 30.75, so late
    // frames do not stretch the rotation.
    m_timer += kInterval;
    showNext(layer);
}

void IconAds::showNext(engine::Layer* layer) {
    if (m_menu->getParent() == nullptr && layer != nullptr) {
        layer->addChild(m_menu, kMenuZ);
    }
    if (engine::MenuItemImage* shown = item(m_current)) {
        shown->setVisible(false);
    }
    Filled filled{};
    for (int slot = 0; slot < kSlots; ++slot) {
        filled[slot] = static_cast<bool>(m_items[slot]);
    }
    m_current = slotAfter(m_current, filled);
    if (engine::MenuItemImage* next = item(m_current)) {
        next->setVisible(true);
        // setPosition() only stores the place, so a button made earlier takes up a new one here.
        next->setPosition(m_position);
    }
}

int IconAds::slotAfter(int shown, const Filled& filled) {
    int slot = shown;
    // Ten tries reach `shown` itself last: from 9 the search goes 0, 1 and so on back to 9. From
    // -1 it starts at 0.
    for (int tries = 0; tries < kSlots; ++tries) {
        slot = slot + 1 > kSlots - 1 ? 0 : slot + 1;
        if (filled[slot]) {
            return slot;
        }
    }
    return -1;
}

void IconAds::clicked(engine::MenuItem* sender) {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (m_items[slot].get() == sender) {
            CommonFunction::getInstance()->OpenURL(("http://" + m_links[slot]).c_str(), false);
        }
    }
}
