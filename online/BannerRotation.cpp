#include "online/BannerRotation.hpp"

#include <algorithm>
#include <cstdlib>

#include "engine/Log.hpp"
#include "engine/PluginManager.hpp"
#include "engine/ProtocolAds.hpp"
#include "online/AdClock.hpp"
#include "online/CommonFunction.hpp"

namespace {

constexpr float kInterval = 30.0f;

// The plug-in of every slot (slot 9 has none).
constexpr const char* kSlotPlugins[BannerRotation::kSlots] = {
    "AdsAdmob", "AdsNend",  "AdsNend", "AdsImobile", "AdsWingit",
    "AdsAmoad", "AdsAdmob", "AdsNend", "AdsAdstir",  nullptr,
};

} // namespace

BannerRotation::BannerRotation(engine::AdsListener* listener) : m_listener(listener) {}

BannerRotation::~BannerRotation() {
    for (int slot = 0; slot < kSlots; ++slot) {
        engine::ProtocolAds* loaded = plugin(slot);
        if (loaded != nullptr && loaded->getAdsListener() == m_listener)
            loaded->setAdsListener(nullptr);
    }
}

engine::ProtocolAds* BannerRotation::plugin(int slot) const {
    if (slot < 0 || slot >= kSlots || m_plugins[slot] == nullptr)
        return nullptr;
    // Only a plug-in the manager still holds is used; one unloaded since
    // leaves its slot empty instead of dangling.
    const engine::PluginProtocol* loaded =
        engine::PluginManager::getInstance()->getLoadedPlugin(kSlotPlugins[slot]);
    return loaded == m_plugins[slot] ? m_plugins[slot] : nullptr;
}

int BannerRotation::ratio(int slot) const {
    return plugin(slot) != nullptr ? m_ratios[slot] : 0;
}

bool BannerRotation::any() const {
    // Asked in every frame of every screen with ads: an empty slot is told
    // without asking the plug-in manager.
    for (int slot = 0; slot < kSlots; ++slot)
        if (plugin(slot) != nullptr)
            return true;
    return false;
}

void BannerRotation::configure(int slot, const AdsInfo& developerInfo, const char* showPrefix,
                               int ratio) {
    ++m_changes;
    if (plugin(slot) != nullptr)
        return;
    const char* pluginName = kSlotPlugins[slot];
    auto* loaded = dynamic_cast<engine::ProtocolAds*>(
        engine::PluginManager::getInstance()->loadPlugin(pluginName));
    if (loaded == nullptr) {
        engine::Log::print("banner plug-in %s not available; slot %d stays empty", pluginName,
                           slot);
        return;
    }
    loaded->configDeveloperInfo(developerInfo);
    loaded->setAdsListener(m_listener);
    const std::string prefix = showPrefix;
    m_showInfo[slot] = {{prefix + "Type", "1"}, {prefix + "SizeEnum", "1"}};
    m_plugins[slot] = loaded;
    m_ratios[slot] = ratio;
}

// The slot only takes part in the draw, through a plug-in that is neither
// configured nor listened to.
void BannerRotation::configureSmartMad(const std::string& appId, const std::string& slotId,
                                       bool flag, int ratio) {
    ++m_changes;
    if (plugin(kSmartMadSlot) != nullptr)
        return;
    CommonFunction::getInstance()->initSmartMad(appId.c_str(), slotId.c_str(), flag);
    m_hasSmartMad = true;
    m_showInfo[kSmartMadSlot] = {{"SmartMadType", "1"}, {"SmartMadSizeEnum", "1"}};
    auto* loaded = dynamic_cast<engine::ProtocolAds*>(
        engine::PluginManager::getInstance()->loadPlugin(kSlotPlugins[kSmartMadSlot]));
    if (loaded == nullptr) {
        engine::Log::print("banner plug-in %s not available; slot %d stays empty",
                           kSlotPlugins[kSmartMadSlot], kSmartMadSlot);
        return;
    }
    m_plugins[kSmartMadSlot] = loaded;
    m_ratios[kSmartMadSlot] = ratio;
}

void BannerRotation::hideCurrent() {
    if (engine::ProtocolAds* shown = plugin(m_current))
        shown->hideAds(m_showInfo[m_current]);
}

void BannerRotation::restart() {
    hideCurrent();
    m_current = -1;
    m_timer = 0.0f;
    m_timerFrame.reset();
}

// A network's weight; a negative one from the service counts as none, so it
// can neither shrink the total nor shift the other networks' shares.
int BannerRotation::draw() const {
    long long sum = 0;
    for (int slot = 0; slot < kSlots; ++slot)
        sum += std::max(ratio(slot), 0);
    if (sum == 0)
        return -1;
    long long r = static_cast<long long>(lrand48()) % sum;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (plugin(slot) == nullptr)
            continue;
        const int weight = std::max(m_ratios[slot], 0);
        if (r < weight)
            return slot;
        r -= weight;
    }
    return -1;
}

void BannerRotation::tick(float dt, bool houseAdOnScreen) {
    if (!m_enabled || !any() || houseAdOnScreen || !AdClock::firstRunInFrame(m_timerFrame))
        return;
    m_timer -= dt;
    if (m_timer > 0.0f)
        return;
    m_timer += kInterval;
    const int next = draw();
    if (next < 0)
        return;
    engine::Log::print("Banner Ads Show: %d->%d", m_current, next);
    if (next == m_current)
        return;
    hideCurrent();
    m_current = next;
    plugin(next)->showAds(m_showInfo[next], m_gravity);
    if (m_hasSmartMad) {
        if (next == kSmartMadSlot)
            CommonFunction::getInstance()->showSmartMad();
        else
            CommonFunction::getInstance()->hideSmartMad();
    }
}

void BannerRotation::setEnabled(bool flag) {
    // The game scene switches banners on in every frame: only a change counts.
    if (flag == m_enabled)
        return;
    ++m_changes;
    m_enabled = flag;
    if (flag) {
        m_timer = 0.0f;
        m_timerFrame.reset();
        return;
    }
    hideCurrent();
    if (m_hasSmartMad)
        CommonFunction::getInstance()->hideSmartMad();
    m_current = -1;
}

void BannerRotation::setGravity(int position) {
    ++m_changes;
    m_gravity = position;
    if (!m_enabled)
        return;
    if (engine::ProtocolAds* shown = plugin(m_current))
        shown->showAds(m_showInfo[m_current], m_gravity);
}
