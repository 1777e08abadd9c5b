#pragma once

#include <nlohmann/json.hpp>

#include "OnlineTestSupport.hpp"
#include "engine/Layer.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "online/AdvertisementManager.hpp"

namespace onlinetest {

// An ad manager, a screen layer to tick it with, and images on the
// reference service.
class AdsFixture : public OnlineFixture {
protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        m_layer = engine::Layer::create();
        m_manager = std::make_unique<AdvertisementManager>();
    }

    void releaseObjects() override {
        m_manager.reset();
        m_layer = nullptr;
    }

    // Puts an image on the service under /ads/<name> and answers its address.
    std::string serve(const std::string& name, const std::string& bytes) {
        m_images.write(name, bytes);
        m_served["IMG" + std::to_string(m_served.size() + 1) + "_URL"] = "${SERVICE}/ads/" + name;
        EXPECT_TRUE(m_service->setReply(nlohmann::json{{"ICONAD", m_served}}.dump()));
        return m_service->baseUrl() + "/ads/" + name;
    }

    // The pinned wall clock reads `target` from now until the next frame.
    static void setNow(std::time_t target) {
        engine::Clock::setEpoch(target);
        const std::time_t drift = engine::Clock::now() - target;
        if (drift != 0) {
            engine::Clock::setEpoch(target - drift);
        }
    }

    // One frame of a screen that shows ads: its tick, then the end of the
    // engine frame (the manager's timers run once per engine frame).
    void tick(float dt) {
        m_manager->tick(dt, m_layer.get());
        engine::Director::getInstance()->mainLoop(dt);
    }
    // One frame in which a second screen ticks the manager too (a game scene
    // and its pause menu, both scenes of a fade).
    void tickWith(engine::Layer* second, float dt) {
        m_manager->tick(dt, m_layer.get());
        m_manager->tick(dt, second);
        engine::Director::getInstance()->mainLoop(dt);
    }

    [[nodiscard]] bool houseAdsShowing() const {
        engine::Menu* menu = m_manager->getHouseAdsMenu();
        return menu != nullptr && menu->isVisible() && menu->getParent() == m_layer.get();
    }

    // The house ad's close button (the menu's item at z-order 10).
    [[nodiscard]] engine::MenuItem* houseAdsCloseButton() const {
        engine::Menu* menu = m_manager->getHouseAdsMenu();
        if (menu == nullptr) {
            return nullptr;
        }
        for (const auto& child : menu->getChildren()) {
            if (child->getZOrder() == 10) {
                return dynamic_cast<engine::MenuItem*>(child.get());
            }
        }
        return nullptr;
    }

    // Configures the house ad with a served 1040 × 800 picture and waits
    // until it is built.
    void loadHouseAds(int frequency = 60) {
        const std::string url = serve("house-hd.png", makePng(1040, 800));
        m_manager->setHouseAds(url.substr(0, url.size() - 7).c_str(), "example.com/app", frequency);
        ASSERT_TRUE(pumpUntil([this] { return m_manager->getHouseAdsItem() != nullptr; }));
    }

    engine::RefPtr<engine::Layer> m_layer;
    std::unique_ptr<AdvertisementManager> m_manager;
    nlohmann::json m_served = nlohmann::json::object();
};

} // namespace onlinetest
