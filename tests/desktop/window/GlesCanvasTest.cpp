// The OpenGL ES canvas on EGL's surfaceless platform (Mesa's llvmpipe),
// against SDL's software renderer drawing the same small scenes: the
// pictures agree, a deliberately broken render (a wrong blend, a lost flip)
// does not, a lost context is made again into the same picture, and sprites
// that share an atlas page go out in one draw call. Skipped, with the
// reason, where EGL cannot be had.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "desktop/window/EglOffscreen.hpp"
#include "desktop/window/PlaceholderArt.hpp"
#include "desktop/window/SdlCanvas.hpp"
#include "desktop/window/SdlPixelSource.hpp"
#include "engine/FileUtils.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/LabelTTF.hpp"
#include "engine/ProgressTimer.hpp"
#include "engine/Scene.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrame.hpp"
#include "engine/TextureCache.hpp"
#include "engine/TransitionFade.hpp"
#include "render/SceneWalker.hpp"
#include "render/gles/GlesCanvas.hpp"
#include "tests/support/EngineFixture.hpp"
#include "tests/support/PixelDiff.hpp"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;
using testsupport::PixelDiff;

// Side in pixels of both the EGL target and the software surface. The two pictures have to be of
// one size to be compared, and the scenes below place their sprites by this number, most of them
// around (50, 50).
constexpr int kSize = 100;
// As for the game's screens: at most 0.5 % of the pixels off by more than 8.
constexpr int kThreshold = 8;
// Of 100 × 100 = 10,000 pixels this lets about 50 differ, enough for edges that two rasterisers
// round differently but far less than a sprite of the scenes below covers.
constexpr double kMaxFraction = 0.005;

// Passes every call on, but breaks what a renderer can get wrong: the blend
// (source replaces what is below, alpha ignored) or the flip (a mirrored
// quad drawn unmirrored). Lives here: no renderer has such an option.
class BrokenCanvas : public render::Canvas {
public:
    // None passes quads on untouched, so that sound and broken pictures go through the same
    // wrapper and differ by the fault alone.
    enum class Fault { None, WrongBlend, MissingFlip };

    // Keeps a reference to the inner canvas, which therefore has to outlive this one; drawGles
    // makes the wrapper on its stack for one frame.
    BrokenCanvas(render::Canvas& inner, Fault fault) : m_inner(inner), m_fault(fault) {}

    Texture imageTexture(const engine::Texture2D& t, const std::string& role) override {
        return m_inner.imageTexture(t, role);
    }
    Texture atlasTexture(const engine::Texture2D& t, int w, int h, char start, int n) override {
        return m_inner.atlasTexture(t, w, h, start, n);
    }
    Texture textTexture(const std::string& text, const std::string& font, int size, int wrap,
                        Align align) override {
        return m_inner.textTexture(text, font, size, wrap, align);
    }
    void clear(Colour colour) override { m_inner.clear(colour); }
    // Works on a copy, since the quad comes in const and the walker's own data must stay as it is.
    // Both faults touch quads only: unscaled pictures and rectangles are passed on without any
    // change of their own.
    void drawQuad(const Quad& quad) override {
        Quad q = quad;
        const engine::AffineTransform& t = q.transform;
        // A negative a means that x runs backwards, which is how a flip shows in the transform of
        // a quad that is not rotated. A quad turned by more than a quarter has it too, so the
        // fault scene leaves its sprite unrotated.
        if (m_fault == Fault::MissingFlip && t.a < 0) {
            // Mirrored left to right: mirrored back about the quad's middle.
            engine::AffineTransform back;
            back.a = -1;
            // The added mirror takes x to tx − x. With a left edge of 30 and a width of 40, tx is
            // 100: 30 and 70 change places and the middle, 50, stays, so the quad keeps its place
            // and only its content turns round.
            back.tx = 2 * q.at.x + 2 * q.shown.origin.x + q.shown.size.width;
            q.transform = t.concat(back);
        }
        // Set straight on the current GL context, behind the inner canvas's back, and not set back
        // here. The fault test therefore draws its broken frame last.
        if (m_fault == Fault::WrongBlend)
            glBlendFunc(GL_ONE, GL_ZERO);
        m_inner.drawQuad(q);
    }
    void drawUnscaled(const Texture& t, Vec2 at, Colour tint) override {
        m_inner.drawUnscaled(t, at, tint);
    }
    void fillRect(const engine::Rect* r, Colour c) override { m_inner.fillRect(r, c); }
    void outlineRect(const engine::Rect& r, Colour c) override { m_inner.outlineRect(r, c); }

private:
    // Not owned: textures asked for through the wrapper are made and kept by the inner canvas, so
    // they outlast the wrapper from frame to frame.
    render::Canvas& m_inner;
    Fault m_fault;
};

// Opaque unless an alpha is given. The channels are int so that computed values such as 60 * k can
// stand in braces without a narrowing error; SDL_MapRGBA takes 8 bits of each, so callers keep to
// 0–255.
struct Rgba {
    int r, g, b, a = 255;
};

// Holds two renderers side by side and one scene for both. A test writes its pictures with
// writePng, puts sprites into m_scene, then takes a Picture from drawSoftware and drawGles and
// compares them. The pictures have to be written before a sprite names them, as creating the
// sprite loads the image.
class GlesCanvasTest : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        std::string why;
        m_egl = EglOffscreen::create(kSize, kSize, why);
        // GTEST_SKIP returns from SetUp at once, so everything made further down stays null.
        // TearDown runs all the same and has to cope with that.
        if (!m_egl)
            GTEST_SKIP() << "no OpenGL ES through EGL: " << why;
        setView(kSize, kSize);
        if (TTF_WasInit() == 0) {
            ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        }
        m_root = m_resources.path();
        // Pictures go into hd below a temporary folder, and hd is the search path, so that a test
        // can name a file plainly: q.png is found as hd/q.png.
        fs::create_directories(m_root / "hd");
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(m_root.string());
        files->setSearchPaths({"hd"});
        engine::TextureCache::getInstance()->setPlaceholderProvider(&m_art);
        // Built from the bottom up: the pixel source refers to the placeholder art and the GLES
        // canvas to the pixel source, so each must exist before the next and outlive it.
        m_pixels = std::make_unique<SdlPixelSource>(m_art);
        m_gles = std::make_unique<render::GlesCanvas>(*m_pixels);
        // The software renderer draws into this surface, which is how drawSoftware gets at the
        // pixels without a window. Were it null, the renderer could not be made either, and the
        // assertion below reports it.
        m_surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
        m_sdl = SDL_CreateSoftwareRenderer(m_surface);
        ASSERT_NE(m_sdl, nullptr) << SDL_GetError();
        m_software = std::make_unique<SdlCanvas>(m_sdl, m_art);
        m_scene = engine::Scene::create();
    }

    // Takes things down in the reverse order of their use, and is also run after a skipped SetUp,
    // hence the checks for null.
    void TearDown() override {
        m_scene = nullptr;
        // GL calls act on whichever context is current, so the canvas's context is made current
        // before the canvas goes, and the context itself goes after it.
        if (m_egl)
            m_egl->bind();
        m_gles.reset();
        m_egl.reset();
        // The canvas uses the renderer and the renderer draws into the surface, so they are let go
        // in that order.
        m_software.reset();
        if (m_sdl)
            SDL_DestroyRenderer(m_sdl);
        if (m_surface)
            SDL_FreeSurface(m_surface);
        EngineFixture::TearDown();
    }

public:
    // Asks the callback for the colour of every pixel as (column, row), row 0 at the top. Public,
    // like add, because the scene builders are lambdas and free functions outside the class.
    void writePng(const std::string& name, int w, int h, const std::function<Rgba(int, int)>& at) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        for (int row = 0; row < h; ++row) {
            // Rows lie pitch bytes apart, which may be more than 4 × w, so each row's start is
            // worked out in bytes before it is read as 32-bit pixels.
            auto* line = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + row * s->pitch);
            for (int x = 0; x < w; ++x) {
                const Rgba c = at(x, row);
                line[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
            }
        }
        ASSERT_EQ(IMG_SavePNG(s, (m_root / "hd" / name).c_str()), 0) << IMG_GetError();
        SDL_FreeSurface(s);
    }

    // The sprite is already in the scene when it is returned; callers go on to flip, scale or tint
    // it. A higher z draws later, so z = 1 lies over the default 0.
    engine::RefPtr<engine::Sprite> add(const std::string& image, Vec2 p, int z = 0) {
        auto sprite = engine::Sprite::create(image);
        sprite->setPosition(p);
        m_scene->addChild(sprite, z);
        return sprite;
    }

protected:
    PixelDiff::Picture drawSoftware(engine::Scene* scene) {
        render::SceneWalker walker(*m_software, engine::Size(kSize, kSize));
        m_software->clear({0, 0, 0, 255});
        walker.drawScene(scene);
        // SDL may hold drawing commands back in a batch; presenting carries them out, so that the
        // surface holds the whole frame when it is copied.
        SDL_RenderPresent(m_sdl);
        // A duplicate is handed over, so that m_surface stays with the fixture and its renderer
        // for the next draw.
        auto pixels = SdlPixelSource::takePixels(SDL_DuplicateSurface(m_surface));
        return {pixels.width, pixels.height, std::move(pixels.rgba)};
    }

    PixelDiff::Picture drawGles(engine::Scene* scene,
                                BrokenCanvas::Fault fault = BrokenCanvas::Fault::None) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function has to return a picture.
        EXPECT_TRUE(m_egl->bind());
        EXPECT_TRUE(m_gles->beginFrame(kSize, kSize));
        BrokenCanvas canvas(*m_gles, fault);
        render::SceneWalker walker(canvas, engine::Size(kSize, kSize));
        canvas.clear({0, 0, 0, 255});
        walker.drawScene(scene);
        // The frame is ended before the pixels are read, so that quads still gathered for a shared
        // draw call are in the picture.
        m_gles->endFrame();
        return {kSize, kSize, m_egl->readPixels()};
    }

    testsupport::TempDir m_resources;
    fs::path m_root;
    PlaceholderArt m_art;
    std::unique_ptr<EglOffscreen> m_egl;
    std::unique_ptr<SdlPixelSource> m_pixels;
    std::unique_ptr<render::GlesCanvas> m_gles;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_sdl = nullptr;
    std::unique_ptr<SdlCanvas> m_software;
    engine::RefPtr<engine::Scene> m_scene;
};

// 20 × 10, red and green over blue and white, so that a flip shows.
Rgba quadrants(int x, int row) {
    // Every corner has a colour of its own, so a flip left to right, a flip top to bottom and a
    // half turn each give a different picture.
    if (row < 5)
        return x < 10 ? Rgba{255, 0, 0} : Rgba{0, 255, 0};
    return x < 10 ? Rgba{0, 0, 255} : Rgba{255, 255, 255};
}

// Each texel its own colour: a pixel tells which texel it shows.
Rgba texelCode(int x, int row) {
    // Stays within a byte for the largest picture that uses it: in the 40 × 10 ruler, column 39
    // gives a red of 244 and row 9 a green of 226.
    return {10 + x * 6, 10 + row * 24, 90};
}

// One row of the scene table. build fills the scene through the fixture; reason is printed on
// failure and also becomes the test's name.
struct SceneCase {
    const char* reason;
    std::function<void(GlesCanvasTest&, engine::Scene&)> build;
};

// GoogleTest finds this by argument lookup, so a failing case is shown by its reason instead of as
// raw bytes.
void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << c.reason;
}

class GlesCanvasSceneTest : public GlesCanvasTest,
                            public ::testing::WithParamInterface<SceneCase> {};

TEST_P(GlesCanvasSceneTest, AgreesWithTheSoftwareRenderer) {
    GetParam().build(*this, *m_scene);
    const PixelDiff::Picture software = drawSoftware(m_scene.get());
    const PixelDiff::Picture gles = drawGles(m_scene.get());
    const PixelDiff::Result diff = PixelDiff::compare(software, gles, kThreshold);
    EXPECT_TRUE(diff.within(kMaxFraction)) << testing::PrintToString(diff);
}

// Pixel (x, row) of the stored image takes quadrant pixel (row, 9 − x): the red corner (0, 0)
// lands at x = 9, row 0, the upper right, as a clockwise quarter turn puts it. The frame's
// rectangle keeps the unturned size, 20 × 10, and the flag true says that the pixels are stored
// turned.
engine::RefPtr<engine::Sprite> turnedFrame(GlesCanvasTest& t) {
    // The 20 × 10 quadrants stored turned clockwise in a 10 × 20 image.
    t.writePng("turned.png", 10, 20, [](int x, int row) { return quadrants(row, 9 - x); });
    auto texture = engine::TextureCache::getInstance()->addImage("turned.png");
    return engine::Sprite::createWithSpriteFrame(engine::makeRef<engine::SpriteFrame>(
        "turned", texture, engine::Rect(0, 0, 20, 10), true, Vec2(), engine::Size(20, 10)));
}

const SceneCase kScenes[] = {
    {"as stored",
     [](GlesCanvasTest& t, engine::Scene&) {
         t.writePng("q.png", 20, 10, quadrants);
         t.add("q.png", {50, 50});
     }},
    {"flipped both ways and doubled",
     [](GlesCanvasTest& t, engine::Scene&) {
         t.writePng("q.png", 20, 10, quadrants);
         auto s = t.add("q.png", {50, 50});
         // Both flips together amount to a half turn: red has to end at the lower right, where
         // white was.
         s->setFlipX(true);
         s->setFlipY(true);
         s->setScale(2);
     }},
    // At a scale that is not whole, SDL's stretch steps through the texels
    // from the first one's edge where a sampler takes each pixel's centre:
    // a column in three shows its neighbour texel. The zoomed map holds such
    // quads (0.13 % of its pixels differ); a lone picture of 21 texels would
    // be 1.6 % of this small frame, so the table keeps to whole scales.
    {"mirrored by a negative scale, tripled",
     [](GlesCanvasTest& t, engine::Scene&) {
         t.writePng("code.png", 21, 10, texelCode);
         // The half pixel puts the edges on whole pixels: 21 texels tripled are 63 pixels, and
         // 50.5 − 31.5 = 19. Centred on 50 they would fall between pixels, where the two renderers
         // may round differently.
         t.add("code.png", {50.5f, 50})->setScale(-3, 3);
     }},
    {"a frame stored turned, flipped",
     [](GlesCanvasTest& t, engine::Scene& scene) {
         auto s = turnedFrame(t);
         s->setPosition(50, 50);
         s->setFlipX(true);
         scene.addChild(s);
     }},
    {"a turned frame on a node turned back",
     [](GlesCanvasTest& t, engine::Scene& scene) {
         auto s = turnedFrame(t);
         s->setPosition(50, 50);
         s->setRotation(-90);
         scene.addChild(s);
     }},
    {"turned by an eighth",
     [](GlesCanvasTest& t, engine::Scene&) {
         // One plain colour, so that only the slanted edges can differ between the renderers, not
         // the sampling inside.
         t.writePng("blue.png", 20, 20, [](int, int) { return Rgba{0, 0, 255}; });
         t.add("blue.png", {50, 50})->setRotation(45);
     }},
    {"tinted and half opaque over blue",
     [](GlesCanvasTest& t, engine::Scene&) {
         t.writePng("blue.png", 20, 20, [](int, int) { return Rgba{0, 0, 255}; });
         t.writePng("white.png", 20, 10, [](int, int) { return Rgba{255, 255, 255}; });
         t.add("blue.png", {50, 50});
         auto s = t.add("white.png", {50, 50}, 1);
         // White times this tint is cyan, and at 128 of 255 over blue it should come out near (0,
         // 128, 255). Leaving out either the tint or the opacity gives another colour.
         s->setColor({0, 255, 255});
         s->setOpacity(128);
     }},
    {"see-through bands over blue",
     [](GlesCanvasTest& t, engine::Scene&) {
         t.writePng("blue.png", 20, 20, [](int, int) { return Rgba{0, 0, 255}; });
         // Three bands of 7 texels: opaque, half and fully see-through. Over blue they should show
         // red, an even mix, and blue untouched.
         t.writePng("bands.png", 21, 10, [](int x, int) {
             return x < 7 ? Rgba{255, 0, 0, 255} : Rgba{255, 0, 0, x < 14 ? 128 : 0};
         });
         t.add("blue.png", {50, 50});
         t.add("bands.png", {50.5f, 50}, 1);
     }},
    {"a bar at 27 percent",
     [](GlesCanvasTest& t, engine::Scene& scene) {
         t.writePng("ruler.png", 40, 10, texelCode);
         auto bar = engine::ProgressTimer::create(engine::Sprite::create("ruler.png"));
         bar->setType(engine::ProgressTimerType::Bar);
         // The bar is anchored at its left edge and changes in width only. 27 % of 40 texels is
         // 10.8, so the cut falls inside a texel and tests how each renderer trims a quad.
         bar->setMidpoint({0, 0.5f});
         bar->setBarChangeRate({1, 0});
         bar->setPercentage(27);
         bar->setPosition(50, 50);
         scene.addChild(bar);
     }},
    {"placeholder digits and a text label",
     [](GlesCanvasTest&, engine::Scene& scene) {
         // No file of this name is written, so the digits come from the placeholder art, cut into
         // cells of 18 × 22 that start at '0'.
         auto digits =
             engine::LabelAtlas::create("18", "3.game/number_head_socre.png", 18, 22, '0');
         digits->setPosition(10, 10);
         scene.addChild(digits);
         auto text = engine::LabelTTF::create("全て OK", "Marker Felt.ttf", 16);
         text->setPosition(50, 70);
         text->setColor({255, 200, 0});
         scene.addChild(text);
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenes, GlesCanvasSceneTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores: "a bar at
                             // 27 percent" becomes abarat27percent. Reasons must still differ once
                             // stripped, since names within a suite have to be unique.
                             std::string name = info.param.reason;
                             std::erase_if(name, [](char ch) {
                                 return !std::isalnum(static_cast<unsigned char>(ch));
                             });
                             return name;
                         });

struct FaultCase {
    const char* reason;
    BrokenCanvas::Fault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.reason;
}

class GlesCanvasFaultTest : public GlesCanvasTest,
                            public ::testing::WithParamInterface<FaultCase> {};

// A flipped picture, half see-through over another: either fault shows.
TEST_P(GlesCanvasFaultTest, TheComparisonCatchesABrokenRender) {
    writePng("blue.png", 40, 40, [](int, int) { return Rgba{0, 0, 255}; });
    writePng("q.png", 20, 10, quadrants);
    add("blue.png", {50, 50});
    // Doubled, the picture covers 40 × 20 = 800 pixels, 8 % of the frame, and lies wholly on the
    // blue square. A fault in it therefore goes far past the 0.5 % allowed.
    auto sprite = add("q.png", {50, 50}, 1);
    sprite->setFlipX(true);
    sprite->setScale(2);
    sprite->setOpacity(160);
    const PixelDiff::Picture software = drawSoftware(m_scene.get());
    // The control: unless the unbroken render agrees, a difference in the broken one would prove
    // nothing.
    const PixelDiff::Result sound =
        PixelDiff::compare(software, drawGles(m_scene.get()), kThreshold);
    EXPECT_TRUE(sound.within(kMaxFraction)) << "unbroken: " << testing::PrintToString(sound);
    const PixelDiff::Result broken =
        PixelDiff::compare(software, drawGles(m_scene.get(), GetParam().fault), kThreshold);
    EXPECT_FALSE(broken.within(kMaxFraction)) << testing::PrintToString(broken);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GlesCanvasFaultTest,
    ::testing::Values(FaultCase{"wrong blend", BrokenCanvas::Fault::WrongBlend},
                      FaultCase{"missing flip", BrokenCanvas::Fault::MissingFlip}),
    [](const auto& info) {
        // Whatever is not WrongBlend is named MissingFlip, so a further fault needs a branch here,
        // or two tests would share a name.
        return info.param.fault == BrokenCanvas::Fault::WrongBlend ? "WrongBlend" : "MissingFlip";
    });

TEST_F(GlesCanvasTest, ALostContextIsMadeAgainIntoTheSamePicture) {
    writePng("q.png", 20, 10, quadrants);
    add("q.png", {30, 30});
    add("q.png", {60, 60})->setRotation(30);
    auto text = engine::LabelTTF::create("AB", "", 14);
    text->setPosition(50, 85);
    m_scene->addChild(text);
    const PixelDiff::Picture before = drawGles(m_scene.get());
    const std::size_t textures = m_gles->textureCount();

    // Texture names mean nothing in another context, so the canvas is told to forget them before
    // the new one is made.
    m_gles->contextLost();
    std::string why;
    ASSERT_TRUE(m_egl->recreateContext(why)) << why;
    EXPECT_EQ(m_gles->textureCount(), 0u) << "nothing of the old context is kept";
    const PixelDiff::Picture after = drawGles(m_scene.get());
    EXPECT_EQ(m_gles->textureCount(), textures);
    // Threshold 0: the same renderer draws the same scene twice, so the pictures have to match to
    // the bit.
    const PixelDiff::Result diff = PixelDiff::compare(before, after, 0);
    EXPECT_EQ(diff.differing, 0u) << testing::PrintToString(diff);
    // Guards against a comparison of nothing, which would also report no differences.
    EXPECT_GT(diff.pixels, 0u);
}

TEST_F(GlesCanvasTest, SpritesOfOnePageGoOutInOneDrawCall) {
    const char* const names[] = {"a.png", "b.png", "c.png", "d.png"};
    for (int k = 0; k < 4; ++k)
        writePng(names[k], 8, 8, [k](int, int) { return Rgba{60 * k, 255 - 60 * k, 90}; });
    for (int k = 0; k < 40; ++k) {
        // Ten to a row, 10 apart: k = 13 stands in column 3, row 1, at (35, 15). Pictures 8 wide
        // leave gaps, so no sprite overlaps another.
        auto s = add(names[k % 4], {5.0f + (k % 10) * 10, 5.0f + (k / 10) * 10.0f});
        // Opacity runs from 120 to 237, within a byte. It differs for every sprite, and every
        // third one is flipped, so neither may force a draw call of its own.
        s->setOpacity(static_cast<std::uint8_t>(120 + k * 3));
        s->setFlipX(k % 3 == 0);
    }
    // The first frame makes the textures; from the second on, a frame is
    // what it costs.
    drawGles(m_scene.get());
    drawGles(m_scene.get());
    EXPECT_EQ(m_gles->drawCalls(), 1);
    EXPECT_EQ(m_gles->textureCount(), 1u) << "four small pictures share a page";
}

} // namespace
