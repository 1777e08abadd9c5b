// The renderer draws small scenes headless into a software surface; pixels
// at known points show position, anchor, rotation, scale, mirroring, tint,
// opacity, z-order, visibility, sheet frames stored turned, the bar, menu
// items, labels and the fade.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "desktop/window/PlaceholderArt.hpp"
#include "desktop/window/Renderer.hpp"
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
#include "tests/support/EngineFixture.hpp"
#include "tests/support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;

struct Rgb {
    int r, g, b;
};

// A picture's pixel by column and row (row 0 at the top), with its alpha.
struct Rgba {
    int r, g, b, a = 255;
};
using Pattern = std::function<Rgba(int x, int row)>;

// One design unit is one pixel: a 100 × 100 frame for a 100 × 100 design.
constexpr int kSize = 100;

class RendererTest : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        setView(kSize, kSize);
        if (TTF_WasInit() == 0) {
            ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        }

        m_root = m_resources.path();
        fs::create_directories(m_root / "hd");
        writePng("red.png", 20, 10, {255, 0, 0});
        writePng("blue.png", 20, 20, {0, 0, 255});
        writePng("green.png", 40, 10, {0, 255, 0});
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(m_root.string());
        files->setSearchPaths({"hd"});
        engine::TextureCache::getInstance()->setPlaceholderProvider(&m_art);

        m_surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(m_surface, nullptr);
        m_sdl = SDL_CreateSoftwareRenderer(m_surface);
        ASSERT_NE(m_sdl, nullptr) << SDL_GetError();
        m_renderer = std::make_unique<Renderer>(m_sdl, engine::Size(kSize, kSize), m_art);
        m_scene = engine::Scene::create();
    }

    void TearDown() override {
        m_scene = nullptr;
        m_renderer.reset();
        if (m_sdl)
            SDL_DestroyRenderer(m_sdl);
        if (m_surface)
            SDL_FreeSurface(m_surface);
        EngineFixture::TearDown();
    }

    void writePng(const std::string& name, int w, int h, Rgb c) {
        writePng(name, w, h, [c](int, int) { return Rgba{c.r, c.g, c.b}; });
    }

    void writePng(const std::string& name, int w, int h, const Pattern& pattern) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        for (int row = 0; row < h; ++row) {
            auto* line = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + row * s->pitch);
            for (int x = 0; x < w; ++x) {
                const Rgba c = pattern(x, row);
                line[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
            }
        }
        ASSERT_EQ(IMG_SavePNG(s, (m_root / "hd" / name).c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
    }

    // Adds a sprite of `image` centred at design point p.
    engine::RefPtr<engine::Sprite> add(const std::string& image, Vec2 p, int z = 0,
                                       engine::Node* parent = nullptr) {
        auto sprite = engine::Sprite::create(image);
        sprite->setPosition(p);
        (parent ? parent : m_scene.get())->addChild(sprite, z);
        return sprite;
    }

    void draw(engine::Scene* scene = nullptr) {
        SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
        SDL_RenderClear(m_sdl);
        m_renderer->drawScene(scene ? scene : m_scene.get());
        SDL_RenderPresent(m_sdl);
    }

    // The pixel under design point (x, y) (origin bottom left, y up).
    [[nodiscard]] Rgb at(float x, float y) const {
        const int px = static_cast<int>(x), py = kSize - 1 - static_cast<int>(y);
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(m_surface->pixels) + py * m_surface->pitch);
        Uint8 r, g, b;
        SDL_GetRGB(row[px], m_surface->format, &r, &g, &b);
        return {r, g, b};
    }

    // Pixels that are not black inside the design rectangle.
    [[nodiscard]] int inkIn(float x0, float y0, float x1, float y1) const {
        int count = 0;
        for (float y = y0; y < y1; ++y)
            for (float x = x0; x < x1; ++x) {
                const Rgb c = at(x, y);
                count += (c.r + c.g + c.b) > 60;
            }
        return count;
    }

    testsupport::TempDir m_resources;
    fs::path m_root;
    PlaceholderArt m_art;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_sdl = nullptr;
    std::unique_ptr<Renderer> m_renderer;
    engine::RefPtr<engine::Scene> m_scene;
};

void expectColour(Rgb got, Rgb want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.r, want.r, 3);
    EXPECT_NEAR(got.g, want.g, 3);
    EXPECT_NEAR(got.b, want.b, 3);
}

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBlack{0, 0, 0};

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
        PlacementCase{"negative scale keeps the box", {0.5f, 0.5f}, 0, {-1, 1}, {41, 50}, {62, 50}},
        // half a pixel at each edge: x 35…65, y 42.5…57.5
        PlacementCase{
            "scaled by one and a half", {0.5f, 0.5f}, 0, {1.5f, 1.5f}, {36, 57}, {33, 50}}),
    [](const auto& info) {
        std::string name = info.param.reason;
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
    expectColour(at(58, 48), kRed, "far corner");
    expectColour(at(62, 40), kBlack, "beyond the scaled width");
}

TEST_F(RendererTest, OpacityBlendsOverWhatIsBelow) {
    add("blue.png", {50, 50});
    auto red = add("red.png", {50, 50}, 1);
    red->setOpacity(128);
    draw();
    const Rgb mixed = at(50, 50);
    EXPECT_NEAR(mixed.r, 128, 4);
    EXPECT_NEAR(mixed.b, 127, 4);
    expectColour(at(50, 58), kBlue, "the blue square beyond the red strip");

    red->setOpacity(0);
    draw();
    expectColour(at(50, 50), kBlue, "a transparent sprite draws nothing");
}

TEST_F(RendererTest, ZOrderDecidesWhatIsOnTopNotTheOrderOfArrival) {
    add("blue.png", {50, 50}, 5);
    auto red = add("red.png", {50, 50}, 1);
    draw();
    expectColour(at(50, 50), kBlue, "higher z drawn last");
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

// The game-over screen's retry button wears the next button's picture; drawn
// as a stand-in, it must read as the retry button, and only where it is one.
TEST_F(RendererTest, ANamedButtonsStandInSaysItsRole) {
    const auto frameOf = [this](const std::string& image, const std::string& name) {
        m_scene = engine::Scene::create();
        auto item = engine::MenuItemImage::create(image, image, nullptr);
        item->setName(name);
        item->setScale(0.4f);
        item->setPosition(50, 50);
        m_scene->addChild(item);
        draw();
        const auto* bytes = static_cast<const Uint8*>(m_surface->pixels);
        return std::string(bytes, bytes + m_surface->pitch * m_surface->h);
    };
    const std::string next = frameOf("4.clear/btn_next_off.png", "");
    const std::string borrowed = frameOf("4.clear/btn_next_off.png", "retry");
    // Compared as booleans: a failure would otherwise print two whole frames.
    EXPECT_FALSE(borrowed == next) << "a retry button captioned NEXT";
    EXPECT_TRUE(frameOf("4.clear/btn_next_off.png", "next") == next)
        << "the role, not the name, decides the caption";
    EXPECT_TRUE(frameOf("4.clear/btn_next_off.png", "") == next) << "unnamed, as before";
}

TEST_F(RendererTest, PlaceholderNumberAtlasDrawsEachCharacterInItsCell) {
    // No such file: the digits come from the placeholder art.
    auto label = engine::LabelAtlas::create("18", "3.game/number_head_socre.png", 18, 22, '0');
    label->setPosition(10, 10); // anchor (0, 0): cells x 10…28 and 28…46
    m_scene->addChild(label);
    draw();
    EXPECT_GT(inkIn(10, 10, 28, 32), 10) << "first digit";
    EXPECT_GT(inkIn(28, 10, 46, 32), 10) << "second digit";
    EXPECT_EQ(inkIn(47, 0, kSize, kSize), 0) << "nothing past the text";
    EXPECT_EQ(inkIn(0, 33, kSize, kSize), 0) << "nothing above the cells";
}

TEST_F(RendererTest, TextLabelDrawsJapaneseInsideItsBoxWithAFallbackFont) {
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
    fade->update(0.075f); // halfway through the fade-out
    draw(fade.get());
    const Rgb darkened = at(50, 50);
    EXPECT_GT(darkened.r, 60) << "the old scene still shows";
    EXPECT_LT(darkened.r, 200) << "under a black veil";
}

// Each texel of a coded picture has its own colour: red counts columns, green
// rows from the top, so a drawn pixel tells which texel it shows.
Rgb texelColour(int x, int row) {
    return {10 + x * 6, 10 + row * 24, 90};
}

Rgba texelCode(int x, int row) {
    const Rgb c = texelColour(x, row);
    return {c.r, c.g, c.b};
}

// 20 × 10, red and green over blue and white.
Rgba quadrants(int x, int row) {
    if (row < 5)
        return x < 10 ? Rgba{255, 0, 0} : Rgba{0, 255, 0};
    return x < 10 ? Rgba{0, 0, 255} : Rgba{255, 255, 255};
}

constexpr Rgb kWhite{255, 255, 255};

struct MirrorCase {
    const char* reason;
    bool flipX, flipY;
    Vec2 scale;
    float rotation;
    Rgb topLeft, topRight, bottomLeft, bottomRight;
};

void PrintTo(const MirrorCase& c, std::ostream* os) {
    *os << c.reason;
}

class RendererMirrorTest : public RendererTest, public ::testing::WithParamInterface<MirrorCase> {};

// The picture is 20 × 10 centred on (50, 50): x 40…60, y 45…55.
TEST_P(RendererMirrorTest, QuartersLandWhereTheTransformPutsThem) {
    const MirrorCase& c = GetParam();
    writePng("quadrants.png", 20, 10, quadrants);
    auto sprite = add("quadrants.png", {50, 50});
    sprite->setFlipX(c.flipX);
    sprite->setFlipY(c.flipY);
    sprite->setScale(c.scale.x, c.scale.y);
    sprite->setRotation(c.rotation);
    draw();
    expectColour(at(42, 53), c.topLeft, "top left");
    expectColour(at(58, 53), c.topRight, "top right");
    expectColour(at(42, 47), c.bottomLeft, "bottom left");
    expectColour(at(58, 47), c.bottomRight, "bottom right");
    expectColour(at(39, 50), kBlack, "left of the box");
    expectColour(at(60, 50), kBlack, "right of the box");
    expectColour(at(50, 44), kBlack, "below the box");
    expectColour(at(50, 55), kBlack, "above the box");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererMirrorTest,
    ::testing::Values(
        MirrorCase{"as stored", false, false, {1, 1}, 0, kRed, kGreen, kBlue, kWhite},
        MirrorCase{"flipped left to right", true, false, {1, 1}, 0, kGreen, kRed, kWhite, kBlue},
        MirrorCase{"flipped top to bottom", false, true, {1, 1}, 0, kBlue, kWhite, kRed, kGreen},
        MirrorCase{"flipped both ways", true, true, {1, 1}, 0, kWhite, kBlue, kGreen, kRed},
        MirrorCase{"negative x scale", false, false, {-1, 1}, 0, kGreen, kRed, kWhite, kBlue},
        MirrorCase{"negative y scale", false, false, {1, -1}, 0, kBlue, kWhite, kRed, kGreen},
        MirrorCase{"a flip undone by a negative scale",
                   true,
                   false,
                   {-1, 1},
                   0,
                   kRed,
                   kGreen,
                   kBlue,
                   kWhite},
        // The matrix of a half turn is not exactly diagonal.
        MirrorCase{"half turn", false, false, {1, 1}, 180, kWhite, kBlue, kGreen, kRed}),
    [](const auto& info) {
        std::string name = info.param.reason;
        std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return name;
    });

enum class Source { File, SheetFrame, TurnedSheetFrame };

struct TexelCase {
    const char* reason;
    Source source;
    int scale;
    bool flipX, flipY;
};

void PrintTo(const TexelCase& c, std::ostream* os) {
    *os << c.reason;
}

class RendererTexelTest : public RendererTest, public ::testing::WithParamInterface<TexelCase> {
protected:
    // The coded 21 × 10 picture as a file, or as a frame of a 40 × 30 sheet
    // that holds it twice: as it is at (18, 2) and turned clockwise (10
    // wide, 21 tall) at (5, 7); magenta around them. Width and height differ
    // in parity, so a quarter turn about the centre would land between
    // pixels.
    engine::RefPtr<engine::Sprite> codedSprite(Source source) {
        if (source == Source::File) {
            writePng("coded.png", 21, 10, texelCode);
            return engine::Sprite::create("coded.png");
        }
        writePng("sheet.png", 40, 30, [](int x, int row) {
            if (x >= 18 && x < 39 && row >= 2 && row < 12)
                return texelCode(x - 18, row - 2);
            if (x >= 5 && x < 15 && row >= 7 && row < 28) {
                // Turned clockwise: the picture's left column is the top row
                // here, its bottom row the left column.
                const int u = x - 5, v = row - 7;
                return texelCode(v, 9 - u);
            }
            return Rgba{255, 0, 255};
        });
        auto texture = engine::TextureCache::getInstance()->addImage("sheet.png");
        const bool turned = source == Source::TurnedSheetFrame;
        const engine::Rect rect = turned ? engine::Rect(5, 7, 21, 10) : engine::Rect(18, 2, 21, 10);
        return engine::Sprite::createWithSpriteFrame(engine::makeRef<engine::SpriteFrame>(
            "coded", texture, rect, turned, Vec2(), engine::Size(21, 10)));
    }
};

// Anchored at its bottom left on (10, 20): every pixel of the box shows the
// texel the scale and mirroring put there, each exactly once per step.
TEST_P(RendererTexelTest, EveryPixelShowsItsOwnTexel) {
    const TexelCase& c = GetParam();
    auto sprite = codedSprite(c.source);
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(10, 20);
    sprite->setScale(static_cast<float>(c.scale));
    sprite->setFlipX(c.flipX);
    sprite->setFlipY(c.flipY);
    m_scene->addChild(sprite);
    draw();
    const int w = 21 * c.scale, h = 10 * c.scale;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int tx = x / c.scale, up = y / c.scale;
            if (c.flipX)
                tx = 20 - tx;
            if (c.flipY)
                up = 9 - up;
            const Rgb want = texelColour(tx, 9 - up);
            const Rgb got = at(static_cast<float>(10 + x), static_cast<float>(20 + y));
            if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 ||
                std::abs(got.b - want.b) > 2) {
                if (++wrong <= 3)
                    ADD_FAILURE() << "box pixel (" << x << ", " << y << ") shows " << got.r << ","
                                  << got.g << "," << got.b << ", not texel (" << tx << ", "
                                  << 9 - up << ")";
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(inkIn(0, 0, 10, kSize), 0) << "left of the box";
    EXPECT_EQ(inkIn(static_cast<float>(10 + w), 0, kSize, kSize), 0) << "right of the box";
    EXPECT_EQ(inkIn(0, 0, kSize, 20), 0) << "below the box";
    EXPECT_EQ(inkIn(0, static_cast<float>(20 + h), kSize, kSize), 0) << "above the box";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererTexelTest,
    ::testing::Values(
        TexelCase{"at its own size", Source::File, 1, false, false},
        TexelCase{"doubled", Source::File, 2, false, false},
        TexelCase{"tripled", Source::File, 3, false, false},
        TexelCase{"flipped left to right", Source::File, 1, true, false},
        TexelCase{"doubled and flipped both ways", Source::File, 2, true, true},
        TexelCase{"a frame away from the sheets corner", Source::SheetFrame, 1, false, false},
        TexelCase{"a frame stored turned", Source::TurnedSheetFrame, 1, false, false},
        TexelCase{"a turned frame doubled", Source::TurnedSheetFrame, 2, false, false},
        TexelCase{"a turned frame flipped left to right", Source::TurnedSheetFrame, 1, true, false},
        TexelCase{"a turned frame flipped top to bottom", Source::TurnedSheetFrame, 1, false, true},
        TexelCase{"a turned frame tripled and flipped both ways", Source::TurnedSheetFrame, 3, true,
                  true}),
    [](const auto& info) {
        std::string name = info.param.reason;
        std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return name;
    });

TEST_F(RendererTest, ATurnedSheetFrameFollowsItsNodesTurn) {
    // A 20 × 10 frame of quarters stored turned clockwise, its node turned
    // a quarter back (anticlockwise) about its centre: upright 10 × 20, x
    // 45…55, y 40…60, drawn as triangles.
    writePng("turned.png", 10, 20, [](int x, int row) { return quadrants(row, 9 - x); });
    auto texture = engine::TextureCache::getInstance()->addImage("turned.png");
    auto sprite = engine::Sprite::createWithSpriteFrame(engine::makeRef<engine::SpriteFrame>(
        "turned", texture, engine::Rect(0, 0, 20, 10), true, Vec2(), engine::Size(20, 10)));
    sprite->setPosition(50, 50);
    sprite->setRotation(-90);
    m_scene->addChild(sprite);
    draw();
    // Anticlockwise, the picture's right half goes up: top right green above
    // bottom right white; its left half (red, blue) below.
    expectColour(at(47, 58), kGreen, "top right quarter, now top left");
    expectColour(at(53, 58), kWhite, "bottom right quarter, now top right");
    expectColour(at(47, 42), kRed, "top left quarter, now bottom left");
    expectColour(at(53, 42), kBlue, "bottom left quarter, now bottom right");
    expectColour(at(50, 61), kBlack, "above");
    expectColour(at(57, 50), kBlack, "beside");
}

TEST_F(RendererTest, ANodeTurnedByAnEighthIsDrawnAsADiamond) {
    // The blue square is 20 × 20; turned 45° its corners reach 14.1 from
    // the centre along the axes, and the corners of the unturned box are
    // empty.
    auto sprite = add("blue.png", {50, 50});
    sprite->setRotation(45);
    draw();
    expectColour(at(50, 62), kBlue, "towards the top corner");
    expectColour(at(37, 50), kBlue, "towards the left corner");
    expectColour(at(50, 66), kBlack, "past the top corner");
    expectColour(at(58, 58), kBlack, "the unturned box's corner");
    expectColour(at(41, 41), kBlack, "the opposite corner");
}

struct TintCase {
    const char* reason;
    Rgb picture;
    engine::Color3B tint;
    std::uint8_t opacity;
    bool overBlue;
    Rgb want;
};

void PrintTo(const TintCase& c, std::ostream* os) {
    *os << c.reason;
}

class RendererTintTest : public RendererTest, public ::testing::WithParamInterface<TintCase> {};

TEST_P(RendererTintTest, TintAndOpacityModulateThePicture) {
    const TintCase& c = GetParam();
    writePng("picture.png", 20, 10, c.picture);
    if (c.overBlue)
        add("blue.png", {50, 50});
    auto sprite = add("picture.png", {50, 50}, 1);
    sprite->setColor(c.tint);
    sprite->setOpacity(c.opacity);
    draw();
    expectColour(at(50, 50), c.want, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererTintTest,
    ::testing::Values(
        TintCase{"tint multiplies white", kWhite, {255, 128, 0}, 255, false, {255, 128, 0}},
        TintCase{"tint multiplies a colour", kRed, {128, 128, 128}, 255, false, {128, 0, 0}},
        TintCase{"half opacity over black", kWhite, {255, 255, 255}, 128, false, {128, 128, 128}},
        TintCase{
            "tinted and half opaque over blue", kWhite, {0, 255, 255}, 128, true, {0, 128, 255}}),
    [](const auto& info) {
        std::string name = info.param.reason;
        std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return name;
    });

TEST_F(RendererTest, SpritesSharingATextureKeepTheirOwnTintAndOpacity) {
    writePng("white.png", 20, 10, kWhite);
    auto red = add("white.png", {20, 50});
    red->setColor({255, 0, 0});
    auto faded = add("white.png", {50, 50});
    faded->setColor({0, 255, 0});
    faded->setOpacity(128);
    add("white.png", {80, 50}); // untouched
    draw();
    expectColour(at(20, 50), kRed, "tinted red");
    expectColour(at(50, 50), {0, 128, 0}, "green at half opacity over black");
    expectColour(at(80, 50), kWhite, "neither tint nor opacity carried over");
}

TEST_F(RendererTest, SeeThroughPixelsLetWhatIsBelowShow) {
    // Opaque red, half-transparent red, fully transparent, left to right.
    writePng("bands.png", 21, 10, [](int x, int) {
        if (x < 7)
            return Rgba{255, 0, 0, 255};
        return x < 14 ? Rgba{255, 0, 0, 128} : Rgba{255, 0, 0, 0};
    });
    add("blue.png", {50, 50});
    add("bands.png", {50.5f, 50}, 1); // x 40…61
    draw();
    expectColour(at(43, 50), kRed, "opaque band");
    expectColour(at(50, 50), {128, 0, 127}, "half-transparent band");
    expectColour(at(57, 50), kBlue, "transparent band");
}

struct BarCase {
    const char* reason;
    float percent;
    Vec2 midpoint, rate;
    Vec2 first;     // design point of the first shown pixel …
    int firstTexel; // … and the texel column (row for a vertical bar) it shows
    Vec2 last;
    int lastTexel;
    Vec2 empty; // the pixel just past the shown part
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.reason;
}

class RendererBarTest : public RendererTest, public ::testing::WithParamInterface<BarCase> {};

// The coded picture is 40 × 10, centred on (50, 50): x 30…70, y 45…55. The
// shown part is whole texels of the picture, never the picture squeezed.
TEST_P(RendererBarTest, ShowsWholeTexelsOfThePicture) {
    const BarCase& c = GetParam();
    writePng("ruler.png", 40, 10, texelCode);
    auto bar = engine::ProgressTimer::create(engine::Sprite::create("ruler.png"));
    bar->setType(engine::ProgressTimerType::Bar);
    bar->setMidpoint(c.midpoint);
    bar->setBarChangeRate(c.rate);
    bar->setPercentage(c.percent);
    bar->setPosition(50, 50);
    m_scene->addChild(bar);
    draw();
    const bool vertical = c.rate.y > 0;
    // Horizontal bars are read along the row at y 50 (texel row 4), vertical
    // ones along the column at x 50 (texel column 20).
    const auto texel = [&](int k) { return vertical ? texelColour(20, k) : texelColour(k, 4); };
    expectColour(at(c.first.x, c.first.y), texel(c.firstTexel), "first shown pixel");
    expectColour(at(c.last.x, c.last.y), texel(c.lastTexel), "last shown pixel");
    expectColour(at(c.empty.x, c.empty.y), kBlack, "past the shown part");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererBarTest,
    ::testing::Values(
        BarCase{
            "a quarter from the left", 25, {0, 0.5f}, {1, 0}, {30, 50}, 0, {39, 50}, 9, {40, 50}},
        // 13.2 texels: 13 shown.
        BarCase{"a third rounds down", 33, {0, 0.5f}, {1, 0}, {30, 50}, 0, {42, 50}, 12, {43, 50}},
        // 10.8 texels: 11 shown.
        BarCase{"27 percent rounds up", 27, {0, 0.5f}, {1, 0}, {30, 50}, 0, {40, 50}, 10, {41, 50}},
        // Texels 29…39 at their own place.
        BarCase{"27 percent from the right",
                27,
                {1, 0.5f},
                {1, 0},
                {59, 50},
                29,
                {69, 50},
                39,
                {58, 50}},
        // The bottom half: texel rows 9 (at y 45) up to 5 (at y 49).
        BarCase{"half from the bottom", 50, {0.5f, 0}, {0, 1}, {50, 45}, 9, {50, 49}, 5, {50, 50}}),
    [](const auto& info) {
        std::string name = info.param.reason;
        std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return name;
    });

} // namespace
