#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SceneTestSupport.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/PlaceholderProvider.hpp"
#include "engine/TextureCache.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

using engine::makeRef;
using engine::MenuItem;
using engine::RefPtr;
using engine::TouchPhase;
using engine::Vec2;

class SizedPlaceholders : public engine::PlaceholderProvider {
public:
    std::optional<engine::Size> imageSize(const std::string&) const override {
        return engine::Size(100, 50);
    }
    std::optional<engine::Size> frameSize(const std::string&) const override {
        return std::nullopt;
    }
};

// Catches whatever the menu lets through.
class Backdrop : public engine::Layer {
public:
    Backdrop() { setTouchEnabled(true); }
    void onTouchesBegan(const std::vector<engine::Touch*>&) override { ++touches; }
    int touches = 0;
};

class MenuTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        m_scene = startScene();
        m_backdrop = makeRef<Backdrop>();
        m_scene->addChild(m_backdrop);
        m_holder = engine::Node::create();
        m_scene->addChild(m_holder);
        m_menu = engine::Menu::create();
        m_holder->addChild(m_menu);
        m_item = makeRef<MenuItem>([this](MenuItem*) { ++activations; });
        m_item->setContentSize({100, 50});
        m_item->setPosition(200, 300);
        m_menu->addItem(m_item);
    }
    void tap(Vec2 down, Vec2 up) {
        director().dispatchTouches(TouchPhase::Began, {{0, down}});
        director().dispatchTouches(TouchPhase::Ended, {{0, up}});
    }
    void tap(Vec2 at) { tap(at, at); }

    RefPtr<engine::Scene> m_scene;
    RefPtr<Backdrop> m_backdrop;
    RefPtr<engine::Node> m_holder;
    RefPtr<engine::Menu> m_menu;
    RefPtr<MenuItem> m_item;
    int activations = 0;
};

TEST_F(MenuTest, HitTestFollowsTheItemsTransformInWorldSpace) {
    struct Row {
        const char* reason;
        float rotation, scale;
        Vec2 anchor, menuPosition, point;
        bool hit;
    };
    const Row rows[] = {
        {"centre", 0, 1, {0.5f, 0.5f}, {0, 0}, {200, 300}, true},
        {"just inside the right edge", 0, 1, {0.5f, 0.5f}, {0, 0}, {249, 300}, true},
        {"above the unrotated box", 0, 1, {0.5f, 0.5f}, {0, 0}, {200, 340}, false},
        {"rotated upright: now tall", 90, 1, {0.5f, 0.5f}, {0, 0}, {200, 340}, true},
        {"rotated upright: now narrow", 90, 1, {0.5f, 0.5f}, {0, 0}, {240, 300}, false},
        {"45 degrees: corner of the box around it misses",
         45,
         1,
         {0.5f, 0.5f},
         {0, 0},
         {245, 345},
         false},
        {"scaled up reaches further", 0, 2, {0.5f, 0.5f}, {0, 0}, {290, 340}, true},
        {"anchor at the corner shifts the box", 0, 1, {0, 0}, {0, 0}, {290, 340}, true},
        {"anchor at the corner: old centre-left misses", 0, 1, {0, 0}, {0, 0}, {160, 290}, false},
        {"moved menu moves its items", 0, 1, {0.5f, 0.5f}, {100, 0}, {300, 300}, true},
        {"moved menu: old place misses", 0, 1, {0.5f, 0.5f}, {100, 0}, {200, 300}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_item->setRotation(row.rotation);
        m_item->setScale(row.scale);
        m_item->setAnchorPoint(row.anchor);
        m_menu->setPosition(row.menuPosition);
        const int before = activations;
        const int through = m_backdrop->touches;
        tap(row.point);
        EXPECT_EQ(activations - before, row.hit ? 1 : 0);
        // A hit is swallowed; a miss falls through to the layers below.
        EXPECT_EQ(m_backdrop->touches - through, row.hit ? 0 : 1);
    }
}

TEST_F(MenuTest, HiddenDisabledOrInvisibleAncestorsIgnoreTouches) {
    struct Row {
        const char* reason;
        bool holderVisible, menuVisible, itemVisible, itemEnabled, menuEnabled;
    };
    const Row rows[] = {
        {"an invisible ancestor of the menu", false, true, true, true, true},
        {"an invisible menu", true, false, true, true, true},
        {"an invisible item", true, true, false, true, true},
        {"a disabled item", true, true, true, false, true},
        {"a disabled menu", true, true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_holder->setVisible(row.holderVisible);
        m_menu->setVisible(row.menuVisible);
        m_item->setVisible(row.itemVisible);
        m_item->setEnabled(row.itemEnabled);
        m_menu->setEnabled(row.menuEnabled);
        tap({200, 300});
        EXPECT_EQ(activations, 0);
        EXPECT_FALSE(m_item->isSelected());
    }
}

TEST_F(MenuTest, ActivatesOnlyWhenTheTouchEndsOnTheSelectedItem) {
    director().dispatchTouches(TouchPhase::Began, {{0, {200, 300}}});
    EXPECT_TRUE(m_item->isSelected());
    director().dispatchTouches(TouchPhase::Moved, {{0, {400, 300}}});
    EXPECT_FALSE(m_item->isSelected());
    director().dispatchTouches(TouchPhase::Moved, {{0, {210, 300}}});
    EXPECT_TRUE(m_item->isSelected());
    director().dispatchTouches(TouchPhase::Ended, {{0, {210, 300}}});
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(m_item->isSelected());

    tap({200, 300}, {500, 500});
    EXPECT_EQ(activations, 1);
    director().dispatchTouches(TouchPhase::Began, {{0, {200, 300}}});
    director().dispatchTouches(TouchPhase::Cancelled, {{0, {200, 300}}});
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(m_item->isSelected());
}

TEST_F(MenuTest, MenuComesBeforeOrdinarySingleTouchLayers) {
    class Grabber : public engine::Layer {
    public:
        Grabber() {
            setTouchMode(engine::TouchMode::OneByOne);
            setTouchEnabled(true);
        }
        bool onTouchBegan(engine::Touch*) override { return ++grabs, true; }
        int grabs = 0;
    };
    auto grabber = makeRef<Grabber>();
    m_scene->addChild(grabber); // registered after the menu, but the menu's −128 wins anyway
    m_scene->reorderChild(grabber.get(), -1);
    tap({200, 300});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(grabber->grabs, 0);
    tap({10, 10});
    EXPECT_EQ(grabber->grabs, 1);
}

TEST_F(MenuTest, ImageItemShowsItsPressedImageWhileSelected) {
    SizedPlaceholders sizes;
    engine::TextureCache::getInstance()->setPlaceholderProvider(&sizes);
    auto item = engine::MenuItemImage::create("btn_off.png", "btn_on.png", [](MenuItem*) {});
    engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
    EXPECT_EQ(item->getContentSize(), engine::Size(100, 50));
    EXPECT_EQ(item->getAnchorPoint(), Vec2(0.5f, 0.5f));
    item->setPosition(500, 100);
    m_menu->addItem(item);
    director().dispatchTouches(TouchPhase::Began, {{0, {500, 100}}});
    EXPECT_TRUE(item->getSelectedImage()->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    director().dispatchTouches(TouchPhase::Ended, {{0, {500, 100}}});
    EXPECT_FALSE(item->getSelectedImage()->isVisible());
    EXPECT_TRUE(item->getNormalImage()->isVisible());
    engine::TextureCache::getInstance()->removeAllTextures();
}

// In file order, whatever order the compiler gives two arguments of a call:
// the trace shows the lines.
TEST_F(MenuTest, ImageItemLoadsItsNormalImageBeforeItsPressedOne) {
    testsupport::LogCapture log;
    auto item = engine::MenuItemImage::create("gone_off.png", "gone_on.png", [](MenuItem*) {});
    auto framed = engine::MenuItemImage::createWithSpriteFrameNames(
        "gone_frame_off.png", "gone_frame_on.png", [](MenuItem*) {});
    const std::vector<std::string> lines = log.lines();
    std::vector<std::string> named;
    for (const std::string& line : lines)
        if (line.find("gone_") != std::string::npos)
            named.push_back(line);
    ASSERT_EQ(named.size(), 4u) << testing::PrintToString(lines);
    EXPECT_NE(named[0].find("gone_off.png"), std::string::npos) << named[0];
    EXPECT_NE(named[1].find("gone_on.png"), std::string::npos) << named[1];
    EXPECT_NE(named[2].find("gone_frame_off.png"), std::string::npos) << named[2];
    EXPECT_NE(named[3].find("gone_frame_on.png"), std::string::npos) << named[3];
    engine::TextureCache::getInstance()->removeAllTextures();
}

TEST_F(MenuTest, CallbackMayRemoveTheWholeMenu) {
    m_item->setCallback([this](MenuItem*) {
        ++activations;
        m_holder->removeFromParent(true);
        m_holder = nullptr;
        m_menu = nullptr;
        m_item = nullptr;
    });
    tap({200, 300});
    EXPECT_EQ(activations, 1);
    tap({200, 300});
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(m_backdrop->touches, 1);
}

} // namespace
