#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace engine {
class AdsListener;
class ProtocolAds;
} // namespace engine

// The banner rotation: up to ten ad networks, one slot each, of which one
// banner shows at a time. Every 30 seconds of play a slot is drawn by the
// networks' weights and its banner replaces the last; the first
// configuration of a slot in a run stays. The plug-ins belong to the plug-in
// manager: a slot whose plug-in was unloaded since counts as empty.
class BannerRotation {
public:
    static constexpr int kSlots = 10;
    // The slot of the network whose banner the host draws.
    static constexpr int kSmartMadSlot = 7;
    using AdsInfo = std::map<std::string, std::string>;

    // `listener`: told by the configured plug-ins what their banners do.
    explicit BannerRotation(engine::AdsListener* listener);
    // The plug-ins outlive the rotation; they must not call its listener.
    ~BannerRotation();
    BannerRotation(const BannerRotation&) = delete;
    BannerRotation& operator=(const BannerRotation&) = delete;

    // A network's slot, with what its plug-in is configured with and the
    // prefix of the keys its banner is shown with.
    void configure(int slot, const AdsInfo& developerInfo, const char* showPrefix, int ratio);
    // The network whose banner the host draws itself.
    void configureSmartMad(const std::string& appId, const std::string& slotId, bool flag,
                           int ratio);
    void setEnabled(bool flag);
    void setGravity(int position);
    // Runs the timer (once per engine frame) and shows the drawn banner;
    // nothing while a house ad covers the screen.
    void tick(float dt, bool houseAdOnScreen);
    // Hides the banner; a fresh draw at the next tick.
    void restart();

    [[nodiscard]] engine::ProtocolAds* plugin(int slot) const;
    [[nodiscard]] int ratio(int slot) const;
    [[nodiscard]] bool any() const;
    [[nodiscard]] int current() const { return m_current; }
    [[nodiscard]] int gravity() const { return m_gravity; }
    [[nodiscard]] bool hasSmartMad() const { return m_hasSmartMad; }
    // Counts every call that may change what a tick does.
    [[nodiscard]] std::uint64_t changes() const { return m_changes; }

private:
    [[nodiscard]] int draw() const;
    void hideCurrent();

    engine::AdsListener* m_listener;
    std::array<engine::ProtocolAds*, kSlots> m_plugins{};
    std::array<AdsInfo, kSlots> m_showInfo;
    std::array<int, kSlots> m_ratios{};
    int m_current = -1;
    int m_gravity = 4;
    bool m_enabled = false;
    float m_timer = 0.0f;
    // The engine frame in which the timer last ran down; empty once it is
    // set afresh.
    std::optional<std::uint64_t> m_timerFrame;
    bool m_hasSmartMad = false;
    std::uint64_t m_changes = 0;
};
