#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"

namespace engine {
class HttpResponse;
class Layer;
class Menu;
class MenuItem;
class MenuItemImage;
} // namespace engine

// The icon ads: up to ten small pictures, downloaded at every start, of
// which one at a time shows at a fixed place, the next filled slot every
// 31 seconds while the screens allow them.
//
// Lifetime: a download that finishes after it is gone does nothing; its menu
// leaves the screen with it.
class IconAds {
public:
    static constexpr int kSlots = 10;
    using Filled = std::array<bool, kSlots>;

    IconAds();
    ~IconAds();
    IconAds(const IconAds&) = delete;
    IconAds& operator=(const IconAds&) = delete;

    // Switching off hides the icon and takes the menu off the screen; the
    // next switch-on brings the next icon a second later.
    void setEnabled(bool flag);
    void setPosition(const engine::Vec2& pos);
    // The first configuration of a slot in a run stays; `linkUrl` is opened
    // by a click, with "http://" before it.
    void configure(int index, const std::string& imageUrl, const std::string& linkUrl);
    // How many the service configured; the rotation goes by the filled slots.
    void setCount(int count);
    // Runs the timer (once per engine frame) and shows the next icon on
    // `layer` when it has run down.
    void tick(float dt, engine::Layer* layer);

    // The slot shown after `shown` (-1: none yet): the next filled one, from
    // the last slot on to the first; `shown` again when it is the only one
    // filled, -1 when none is.
    [[nodiscard]] static int slotAfter(int shown, const Filled& filled);

    [[nodiscard]] bool any() const;
    [[nodiscard]] engine::Menu* menu() const { return m_menu.get(); }
    [[nodiscard]] engine::MenuItemImage* item(int index) const;
    [[nodiscard]] const std::string& link(int index) const;
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] int current() const { return m_current; }
    // Counts the calls and events that change what a tick does.
    [[nodiscard]] std::uint64_t changes() const { return m_changes; }

private:
    // Completions check it, so a download outliving the icons does nothing.
    using AliveToken = std::shared_ptr<IconAds*>;

    void onDownloaded(int index, const engine::HttpResponse& response);
    // checkedSize: the size the download's check found, so that the file
    // just written is not decoded again on the main thread.
    void load(int index, std::optional<engine::Size> checkedSize);
    void showNext(engine::Layer* layer);
    void clicked(engine::MenuItem* sender);

    engine::RefPtr<engine::Menu> m_menu;
    std::array<engine::RefPtr<engine::MenuItemImage>, kSlots> m_items;
    std::array<std::string, kSlots> m_links;
    engine::Vec2 m_position;
    int m_count = 0;
    int m_current = -1;
    float m_timer = 0.0f;
    // The engine frame in which the timer last ran down; empty once it is set
    // afresh.
    std::optional<std::uint64_t> m_timerFrame;
    bool m_enabled = false;
    std::uint64_t m_changes = 0;
    AliveToken m_alive;
};
