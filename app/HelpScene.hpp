#pragma once

#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

namespace engine {
class MenuItem;
class MenuItemImage;
class Sprite;
} // namespace engine
class AdvertisementManager;

// The help screen: the game's one help picture and a back button to the
// title. It leaves the ad switches and the music as the title set them.
class HelpScene : public engine::Layer {
public:
    static engine::RefPtr<engine::Scene> createScene();
    HelpScene();

    virtual void deinit() {}

    void btnCallBack(engine::MenuItem* item);

    [[nodiscard]] engine::MenuItemImage* getBackItem() const { return backItem; }

private:
    // Not owned: the hub's, or null before launch.
    AdvertisementManager* adManager = nullptr;
    // Children of this layer, which keeps them alive.
    engine::Sprite* background = nullptr;
    engine::Sprite* helpPicture = nullptr;
    engine::MenuItemImage* backItem = nullptr;
};
