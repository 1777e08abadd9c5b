#pragma once

#include <array>
#include <optional>
#include <vector>

#include "engine/Geometry.hpp"
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

namespace engine {
class MenuItem;
class MenuItemImage;
class Sprite;
class Touch;
} // namespace engine
class AdvertisementManager;

// The home screen: logo, characters, the start button and a strip of ten
// buttons (two copies each of leaderboard, help, sound, share and more apps)
// on a bar near the bottom. The strip items are disabled menu items: the
// layer hit-tests and drags them from the raw touches itself, so that a drag
// across the strip never presses a button. Two arrows rotate the strip by one
// slot. The live screen registers itself (getInstance) from construction to
// destruction.
class TitleScene : public engine::Layer {
public:
    // Tags of the strip items; the mute items carry the sound tag.
    static constexpr int kTagLeaderboard = 1;
    static constexpr int kTagHelp = 2;
    static constexpr int kTagSound = 3;
    static constexpr int kTagShare = 4;
    static constexpr int kTagMoreApps = 5;
    static constexpr int kStripSize = 10;
    // Units per second of an arrow rotation.
    static constexpr float kSlideSpeed = 1000.0f;
    // Horizontal travel beyond which a touch on the bar is a drag.
    static constexpr float kDragThreshold = 10.0f;
    // Gap between two neighbouring strip items.
    static constexpr float kStripGap = 20.0f;

    static engine::RefPtr<engine::Scene> createScene();
    // The live screen, or null.
    static TitleScene* getInstance();

    TitleScene();
    ~TitleScene() override;
    // Unregisters the screen and drops the strip.
    virtual void deinit();

    void onEnter() override;
    void update(float dt) override;
    void onTouchesBegan(const std::vector<engine::Touch*>& touches) override;
    void onTouchesMoved(const std::vector<engine::Touch*>& touches) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches) override;
    void onKeyBackClicked() override;

    void startBtnCallback(engine::MenuItem* item);
    void helpBtnCallback(engine::MenuItem* item);
    void gameCenterBtnCallback(engine::MenuItem* item);
    void soundBtnCallback(engine::MenuItem* item);
    void shareBtnCallback(engine::MenuItem* item);
    void moreAppsBtnCallback(engine::MenuItem* item);
    // The two arrows.
    void btnCallback(engine::MenuItem* item);
    // 1: the strip slides one slot to the right; 2: one slot to the left.
    void switchBtnPage(int direction);

    // World positions for scripts and tests.
    [[nodiscard]] engine::Vec2 getStartButtonPosition() const;
    [[nodiscard]] engine::Vec2 getLeftArrowPosition() const;
    [[nodiscard]] engine::Vec2 getRightArrowPosition() const;
    // The first strip item with `tag` whose centre is on screen, if any.
    [[nodiscard]] std::optional<engine::Vec2> getStripButtonPosition(int tag) const;

    // Strip state, for tests.
    [[nodiscard]] const std::vector<engine::RefPtr<engine::MenuItemImage>>& getStripItems() const {
        return stripItems;
    }
    [[nodiscard]] const std::array<engine::Vec2, kStripSize>& getHomePositions() const {
        return homePositions;
    }
    [[nodiscard]] engine::MenuItemImage* getSoundItem(int copy) const {
        return soundItems.at(copy);
    }
    [[nodiscard]] engine::MenuItemImage* getMuteItem(int copy) const { return muteItems.at(copy); }
    [[nodiscard]] engine::MenuItemImage* getLeftArrow() const { return leftArrow; }
    [[nodiscard]] bool isMovingLeft() const { return movingLeft; }
    [[nodiscard]] bool isMovingRight() const { return movingRight; }
    [[nodiscard]] bool isDragging() const { return dragging; }

private:
    struct Images;
    struct Buttons;
    void buildBackground();
    [[nodiscard]] engine::RefPtr<engine::MenuItemImage> makeStartButton();
    [[nodiscard]] Buttons makeButtons(const Images& images);
    void buildCharacters();
    void buildLogo();
    void layOutStrip(const Buttons& buttons);
    void buildArrows();
    void slideLeft(float dt);
    void slideRight(float dt);
    void wrapStrip();
    void dispatchStripTag(int tag, engine::MenuItem* item);
    [[nodiscard]] engine::MenuItemImage* stripItemAt(const engine::Vec2& point) const;
    [[nodiscard]] bool anyOffHome() const;
    [[nodiscard]] bool isOnBar(const engine::Vec2& point) const;
    void showSoundItems(bool on);

    static TitleScene* _instance;

    // Not owned: the hub's, or null before launch.
    AdvertisementManager* adManager = nullptr;
    // Children of this layer, which keeps them alive.
    engine::Sprite* background = nullptr;
    engine::Sprite* buttonBar = nullptr;
    engine::MenuItemImage* startItem = nullptr;
    // Always in left-to-right order.
    std::vector<engine::RefPtr<engine::MenuItemImage>> stripItems;
    std::array<engine::Vec2, kStripSize> homePositions{};
    std::array<engine::MenuItemImage*, 2> soundItems{};
    std::array<engine::MenuItemImage*, 2> muteItems{};
    engine::MenuItemImage* leftArrow = nullptr;
    engine::MenuItemImage* rightArrow = nullptr;
    bool movingLeft = false;
    bool movingRight = false;
    bool touchOnBar = false;
    bool dragging = false;
    engine::Vec2 touchStart;
    engine::Vec2 lastTouch;
};
