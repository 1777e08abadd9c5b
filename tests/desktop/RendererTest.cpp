// The renderer draws small scenes headless into a software surface; pixels
// at known points show position, anchor, rotation, scale, opacity, z-order,
// visibility, the bar, menu items, labels and the fade.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "desktop/PlaceholderArt.hpp"
#include "desktop/Renderer.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/LabelTTF.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/ProgressTimer.hpp"
#include "engine/Scene.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"
#include "engine/TransitionFade.hpp"
#include "engine/View.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;

// Channels are plain ints from 0 to 255, the range that SDL_MapRGBA takes and SDL_GetRGB gives
// back.
struct Rgb {
    int r, g, b;
};

// One design unit is one pixel: a 100 × 100 frame for a 100 × 100 design.
constexpr int kSize = 100;

// SDL's software renderer paints straight into m_surface, so a test adds nodes, calls draw() and
// then reads the pixels from memory with at() or inkIn(). The director, the file utilities and the
// texture cache are shared by the whole process, so SetUp points them at this test and TearDown
// puts them back.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::reset();
        auto* view = engine::Director::getInstance()->getView();
        view->setFrameSize(kSize, kSize);
        view->setDesignResolutionSize(kSize, kSize, engine::ResolutionPolicy::FixedWidth);
        // SDL_ttf is started once for the process and is not shut down in TearDown, so later tests
        // find it running and skip this.
        if (TTF_WasInit() == 0) {
            ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        }

        // mkdtemp writes the directory's name over the six X characters, so the pattern has to be
        // a writable array and not a pointer to a literal.
        char pattern[] = "/tmp/renderer-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "hd");
        // The sizes matter to the tests: with both centred on one point, blue (20 high) shows 5
        // pixels above and below red (10 high).
        writePng("red.png", 20, 10, {255, 0, 0});
        writePng("blue.png", 20, 20, {0, 0, 255});
        writePng("green.png", 40, 10, {0, 255, 0});
        auto* files = engine::FileUtils::getInstance();
        // Read before the two setters below overwrite them; TearDown needs the old values.
        m_oldRoot = files->getResourceRoot();
        m_oldPaths = files->getSearchPaths();
        files->setResourceRoot(m_root.string());
        files->setSearchPaths({"hd"});
        // The cache gets a bare pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture goes away.
        engine::TextureCache::getInstance()->setPlaceholderProvider(&m_art);

        // at() reads each pixel as one Uint32, which holds only while the surface has 32 bits per
        // pixel.
        m_surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(m_surface, nullptr);
        m_sdl = SDL_CreateSoftwareRenderer(m_surface);
        ASSERT_NE(m_sdl, nullptr) << SDL_GetError();
        m_renderer = std::make_unique<Renderer>(m_sdl, engine::Size(kSize, kSize), m_art);
        m_scene = engine::Scene::create();
    }

    // Takes things down in reverse order: the scene and the Renderer, then the SDL renderer they
    // drew with, then the surface under it. It also runs after a SetUp that stopped at a failed
    // assertion, hence the null checks.
    void TearDown() override {
        m_scene = nullptr;
        m_renderer.reset();
        if (m_sdl)
            SDL_DestroyRenderer(m_sdl);
        if (m_surface)
            SDL_FreeSurface(m_surface);
        engine::Director::reset();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        // Each test writes the same picture names into a new directory, so a texture must not
        // outlive its test.
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(m_oldRoot);
        files->setSearchPaths(m_oldPaths);
        // With an error code remove_all reports through it instead of throwing, so a directory
        // that cannot be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // A failed assertion leaves only this function, not SetUp, which calls it.
    void writePng(const std::string& name, int w, int h, Rgb c) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
        ASSERT_EQ(IMG_SavePNG(s, (m_root / "hd" / name).c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
    }

    // Adds a sprite of `image` centred at design point p.
    engine::RefPtr<engine::Sprite> add(const std::string& image, Vec2 p, int z = 0,
                                       engine::Node* parent = nullptr) {
        auto sprite = engine::Sprite::create(image);
        // The position counts in the parent's own space: (10, 10) under a parent at (20, 20) with
        // scale 2 lands on design point (40, 40).
        sprite->setPosition(p);
        (parent ? parent : m_scene.get())->addChild(sprite, z);
        return sprite;
    }

    void draw(engine::Scene* scene = nullptr) {
        // Every drawing starts from opaque black, so nothing of an earlier draw() in the same test
        // remains and whatever inkIn() counts was drawn by this one.
        SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
        SDL_RenderClear(m_sdl);
        m_renderer->drawScene(scene ? scene : m_scene.get());
        // SDL may hold drawing commands back in a batch; presenting carries them out, and only
        // then does the surface hold the picture.
        SDL_RenderPresent(m_sdl);
    }

    // The pixel under design point (x, y) (origin bottom left, y up).
    [[nodiscard]] Rgb at(float x, float y) const {
        // Surface rows run downwards, so y is turned over: y 0 is row 99 and y 99 is row 0.
        // Fractions are cut off. Both values have to stay from 0 to below 100.
        const int px = static_cast<int>(x), py = kSize - 1 - static_cast<int>(y);
        // The pitch is a row's length in bytes and may include padding, so the offset is added to
        // a byte pointer before the cast to pixels.
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(m_surface->pixels) + py * m_surface->pitch);
        Uint8 r, g, b;
        SDL_GetRGB(row[px], m_surface->format, &r, &g, &b);
        return {r, g, b};
    }

    // Pixels that are not black inside the design rectangle.
    [[nodiscard]] int inkIn(float x0, float y0, float x1, float y1) const {
        // The upper bounds are left out, so cells that share an edge, such as x 10…28 and 28…46,
        // count no pixel twice.
        int count = 0;
        for (float y = y0; y < y1; ++y)
            for (float x = x0; x < x1; ++x) {
                const Rgb c = at(x, y);
                // The three channels must add up to more than 60, so a nearly black pixel such as
                // (20, 20, 20) is no ink.
                count += (c.r + c.g + c.b) > 60;
            }
        return count;
    }

    fs::path m_root;
    std::string m_oldRoot;
    std::vector<std::string> m_oldPaths;
    // Declared before m_renderer, which is built with it: members are destroyed in reverse order,
    // so the art outlives the renderer.
    PlaceholderArt m_art;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_sdl = nullptr;
    std::unique_ptr<Renderer> m_renderer;
    engine::RefPtr<engine::Scene> m_scene;
};

// Allows a difference of 3 in each channel for rounding; the trace names the point that failed.
void expectColour(Rgb got, Rgb want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.r, want.r, 3);
    EXPECT_NEAR(got.g, want.g, 3);
    EXPECT_NEAR(got.b, want.b, 3);
}

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

// The inside point shows that the sprite was drawn there, the outside point that it is not larger,
// turned or moved elsewhere.
struct PlacementCase {
    const char* reason;
    Vec2 anchor;
    float rotation;
    Vec2 scale;
    Vec2 inside, outside; // design points
};

class RendererPlacementTest : public RendererTest,
                              public ::testing::WithParamInterface<PlacementCase> {};

// The red picture is 20 × 10; it stands at (50, 50).
TEST_P(RendererPlacementTest, RedSpriteCoversExactlyItsBox) {
    const PlacementCase& c = GetParam();
    auto sprite = add("red.png", {50, 50});
    sprite->setAnchorPoint(c.anchor);
    sprite->setRotation(c.rotation);
    sprite->setScale(c.scale.x, c.scale.y);
    draw();
    expectColour(at(c.inside.x, c.inside.y), kRed, "inside");
    expectColour(at(c.outside.x, c.outside.y), kBlack, "outside");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererPlacementTest,
    ::testing::Values(
        // centred: x 40…60, y 45…55
        PlacementCase{"centre anchor, left edge", {0.5f, 0.5f}, 0, {1, 1}, {41, 50}, {38, 50}},
        PlacementCase{"centre anchor, top edge", {0.5f, 0.5f}, 0, {1, 1}, {50, 54}, {50, 57}},
        // anchor at the bottom left: x 50…70, y 50…60
        PlacementCase{"bottom-left anchor, far corner", {0, 0}, 0, {1, 1}, {69, 59}, {45, 45}},
        // anchor at the top right: x 30…50, y 40…50
        PlacementCase{"top-right anchor, near corner", {1, 1}, 0, {1, 1}, {31, 41}, {55, 55}},
        // turned a quarter clockwise about its centre: x 45…55, y 40…60
        PlacementCase{"rotated 90, stands upright", {0.5f, 0.5f}, 90, {1, 1}, {50, 58}, {58, 50}},
        // clockwise about the bottom-left anchor: the picture hangs down, x 50…60, y 30…50
        PlacementCase{"rotated 90 about its corner", {0, 0}, 90, {1, 1}, {55, 32}, {55, 55}},
        // scaled 2 × 3 about its centre: x 30…70, y 35…65
        PlacementCase{"scaled non-uniformly", {0.5f, 0.5f}, 0, {2, 3}, {31, 64}, {28, 50}},
        // mirrored by a negative scale about its centre: still x 40…60
        PlacementCase{
            "negative scale keeps the box", {0.5f, 0.5f}, 0, {-1, 1}, {41, 50}, {62, 50}}),
    [](const auto& info) {
        std::string name = info.param.reason;
        // GoogleTest takes only letters, digits and underscores in these names, so the reason
        // shrinks to, for example, "centreanchorleftedge". Reasons must stay distinct after that.
        // The cast is needed because isalnum is undefined for negative values.
        std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return name;
    });

TEST_F(RendererTest, ChildrenFollowTheirParentsTransform) {
    auto parent = engine::Node::create();
    parent->setPosition(20, 20);
    parent->setScale(2);
    m_scene->addChild(parent);
    add("red.png", {10, 10}, 0, parent.get()); // 20 × 10 at (10, 10) in parent space
    draw();
    // Parent space x 0…20, y 5…15 → design x 20…60, y 30…50.
    expectColour(at(22, 32), kRed, "scaled corner");
    // Worked back, (58 − 20) / 2 = 19 and (48 − 20) / 2 = 14, just inside the picture's far corner
    // in parent space.
    expectColour(at(58, 48), kRed, "far corner");
    // (62 − 20) / 2 = 21, one unit past the picture's width of 20.
    expectColour(at(62, 40), kBlack, "beyond the scaled width");
}

TEST_F(RendererTest, OpacityBlendsOverWhatIsBelow) {
    add("blue.png", {50, 50});
    auto red = add("red.png", {50, 50}, 1);
    red->setOpacity(128);
    draw();
    // Red at opacity 128 gives 255 × 128/255 = 128 and leaves blue 255 × 127/255 = 127; the
    // tolerance of 4 takes up rounding.
    const Rgb mixed = at(50, 50);
    EXPECT_NEAR(mixed.r, 128, 4);
    EXPECT_NEAR(mixed.b, 127, 4);
    expectColour(at(50, 58), kBlue, "the blue square beyond the red strip");

    red->setOpacity(0);
    draw();
    expectColour(at(50, 50), kBlue, "a transparent sprite draws nothing");
}

TEST_F(RendererTest, ZOrderDecidesWhatIsOnTopNotTheOrderOfArrival) {
    // Blue arrives first with the higher z, so a renderer going by arrival alone would put red on
    // top and fail.
    add("blue.png", {50, 50}, 5);
    auto red = add("red.png", {50, 50}, 1);
    draw();
    expectColour(at(50, 50), kBlue, "higher z drawn last");
    // One frame has already been drawn in the old order, so this also shows that a later change of
    // z takes effect.
    red->setZOrder(9);
    draw();
    expectColour(at(50, 50), kRed, "after reordering");

    // Equal z: the later arrival is on top.
    auto scene = engine::Scene::create();
    auto first = engine::Sprite::create("blue.png");
    auto second = engine::Sprite::create("red.png");
    first->setPosition(50, 50);
    second->setPosition(50, 50);
    scene->addChild(first, 3);
    scene->addChild(second, 3);
    draw(scene.get());
    expectColour(at(50, 50), kRed, "same z, later arrival");
}

TEST_F(RendererTest, NegativeZChildrenGoBehindTheirParent) {
    auto parent = add("red.png", {50, 50});
    auto behind = engine::Sprite::create("blue.png");
    behind->setPosition(10, 5); // the parent's centre in its own space
    parent->addChild(behind, -1);
    draw();
    expectColour(at(50, 50), kRed, "parent over its negative-z child");
    expectColour(at(50, 58), kBlue, "the child shows where the parent is not");
}

TEST_F(RendererTest, HiddenNodesHideTheirWholeSubtree) {
    auto parent = add("red.png", {30, 30});
    auto child = add("blue.png", {40, 40}, 0, parent.get());
    parent->setVisible(false);
    draw();
    // The child's own visible flag is still set, so an empty picture means that the parent's flag
    // stopped it.
    EXPECT_EQ(inkIn(0, 0, kSize, kSize), 0);

    parent->setVisible(true);
    child->setVisible(false);
    draw();
    expectColour(at(30, 30), kRed, "the parent alone");
    expectColour(at(70, 75), kBlack, "no child");
}

TEST_F(RendererTest, BarShowsThePercentageFromItsMidpoint) {
    // The green picture is 40 × 10, centred on (50, 50): x 30…70.
    auto bar = engine::ProgressTimer::create(engine::Sprite::create("green.png"));
    bar->setType(engine::ProgressTimerType::Bar);
    // A midpoint at the left edge and a change rate in x alone make the bar grow rightwards at
    // full height: 25 % of 40 is 10 pixels, x 30…40.
    bar->setMidpoint({0, 0.5f});
    bar->setBarChangeRate({1, 0});
    bar->setPercentage(25);
    bar->setPosition(50, 50);
    m_scene->addChild(bar);
    draw();
    expectColour(at(31, 50), kGreen, "the first quarter");
    expectColour(at(38, 50), kGreen, "just inside a quarter");
    expectColour(at(42, 50), kBlack, "beyond a quarter");

    bar->setPercentage(100);
    draw();
    expectColour(at(68, 50), kGreen, "full");
    bar->setPercentage(0);
    draw();
    EXPECT_EQ(inkIn(0, 0, kSize, kSize), 0);
}

TEST_F(RendererTest, MenuItemShowsOneStateAndLendsItsOpacity) {
    auto item = engine::MenuItemImage::create("red.png", "blue.png", nullptr);
    item->setPosition(50, 50);
    m_scene->addChild(item);
    draw();
    expectColour(at(50, 50), kRed, "normal image");
    // Height 58 lies outside the red picture (y 45…55) but inside the blue one (y 40…60), so this
    // one point tells the two states apart.
    expectColour(at(50, 58), kBlack, "the pressed image is not drawn");

    item->selected();
    draw();
    expectColour(at(50, 58), kBlue, "pressed image while selected");

    // An invisible touch area: opacity 0 on the item hides its pictures.
    item->unselected();
    item->setOpacity(0);
    draw();
    EXPECT_EQ(inkIn(0, 0, kSize, kSize), 0);
}

TEST_F(RendererTest, PlaceholderNumberAtlasDrawsEachCharacterInItsCell) {
    // No such file: the digits come from the placeholder art.
    auto label = engine::LabelAtlas::create("18", "3.game/number_head_socre.png", 18, 22, '0');
    label->setPosition(10, 10); // anchor (0, 0): cells x 10…28 and 28…46
    m_scene->addChild(label);
    draw();
    EXPECT_GT(inkIn(10, 10, 28, 32), 10) << "first digit";
    EXPECT_GT(inkIn(28, 10, 46, 32), 10) << "second digit";
    // Two cells of 18 from x 10 end at 46, and a cell of 22 from y 10 ends at 32; each check
    // starts one pixel further out.
    EXPECT_EQ(inkIn(47, 0, kSize, kSize), 0) << "nothing past the text";
    EXPECT_EQ(inkIn(0, 33, kSize, kSize), 0) << "nothing above the cells";
}

TEST_F(RendererTest, TextLabelDrawsJapaneseInsideItsBoxWithAFallbackFont) {
    // The test's resource directory holds no such font, so the text has to come from the fallback.
    // Two full-width characters at size 20 take about 40 of the box's 60 pixels.
    auto label = engine::LabelTTF::create("全て", "Marker Felt.ttf", 20, engine::Size(60, 30),
                                          engine::TextAlignment::Left);
    label->setAnchorPoint({0, 0});
    label->setPosition(20, 40);
    m_scene->addChild(label);
    draw();
    EXPECT_GT(inkIn(20, 40, 80, 70), 30);
    // Left-aligned at the top of the box: the right half of the box stays empty.
    EXPECT_EQ(inkIn(62, 40, 80, 70), 0);
    EXPECT_EQ(inkIn(0, 0, kSize, 39), 0);
}

TEST_F(RendererTest, FadeDarkensTheSceneItShows) {
    add("red.png", {50, 50});
    auto next = engine::Scene::create();
    auto fade = engine::TransitionFade::create(0.3f, next);
    fade->start(m_scene);
    // Each half of the 0.3 second fade lasts 0.15, so after 0.075 the veil is half opaque and red
    // stands near 127, well between the two limits below.
    fade->update(0.075f); // halfway through the fade-out
    draw(fade.get());
    const Rgb darkened = at(50, 50);
    EXPECT_GT(darkened.r, 60) << "the old scene still shows";
    EXPECT_LT(darkened.r, 200) << "under a black veil";
}

} // namespace
