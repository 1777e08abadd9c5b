#pragma once

// Public surface used by the screens; the full class (fields, house, icon,
// dialog and banner ads) is built with the online services.
#include <memory>
#include <string>

#include "engine/Geometry.hpp"

namespace engine {
class Layer;
}

class AdvertisementManager {
public:
    AdvertisementManager();
    virtual ~AdvertisementManager();

    // Runs the ad timers; screens that show ads call it every frame.
    void tick(float dt, engine::Layer* layer);

    void setCanShowHouseAds(bool flag);
    void setcanShowIconAds(bool flag);
    void setcanShowDialogAds(bool flag);
    void setCanShowWebViewIconAds(bool flag);
    void setCanShowBannerAds(bool flag);

    void setIconPos(const engine::Vec2& pos);
    void setAdstir(const char* mediaId, const char* frameNo, int ratio);
    void setSmartMad(const char* appId, const char* slotId, bool flag, int ratio);
};
