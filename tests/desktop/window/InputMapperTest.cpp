// Window events by hand → what a phone would deliver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "desktop/window/InputMapper.hpp"

namespace {

using Kind = InputMapper::Kind;
using Phase = engine::TouchPhase;
using engine::Vec2;

// Zeroes the whole event and fills in only what tells one mouse button event from another, so
// other fields read as 0.
SDL_Event button(Uint32 type, int x, int y, Uint8 which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event press(int x, int y) {
    return button(SDL_MOUSEBUTTONDOWN, x, y);
}
SDL_Event release(int x, int y) {
    return button(SDL_MOUSEBUTTONUP, x, y);
}

SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event key(SDL_Keycode code, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event window(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

using Points = std::vector<std::pair<int, Vec2>>;

// Compares in order, so finger 0 has to come before finger 1. The size is asserted first because
// the loop indexes both lists; a failure there leaves only this helper, not the calling test.
void expectTouches(const InputMapper::Action& a, Phase phase, const Points& points) {
    EXPECT_EQ(a.kind, Kind::Touches);
    EXPECT_EQ(a.phase, phase);
    ASSERT_EQ(a.points.size(), points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(a.points[k].first, points[k].first);
        EXPECT_EQ(a.points[k].second, points[k].second);
    }
}

// A 100 × 200 frame: the mirror of (x, y) is (100 − x, 200 − y).
class InputMapperTest : public ::testing::Test {
protected:
    // SDL keeps the modifier state for the whole process, so it is cleared before and after, lest
    // a Ctrl set by one test reach the next.
    void SetUp() override { SDL_SetModState(KMOD_NONE); }
    void TearDown() override { SDL_SetModState(KMOD_NONE); }

    // Made anew for each test, which therefore starts with no finger down and the window in front.
    InputMapper m_input{engine::Size(100, 200)};
};

TEST_F(InputMapperTest, LeftButtonIsFingerZeroFromPressToRelease) {
    auto down = m_input.onEvent(press(10, 20));
    ASSERT_EQ(down.size(), 1u);
    expectTouches(down[0], Phase::Began, {{0, {10, 20}}});
    auto moved = m_input.onEvent(motion(15, 25));
    ASSERT_EQ(moved.size(), 1u);
    expectTouches(moved[0], Phase::Moved, {{0, {15, 25}}});
    auto up = m_input.onEvent(release(18, 30));
    ASSERT_EQ(up.size(), 1u);
    expectTouches(up[0], Phase::Ended, {{0, {18, 30}}});
}

TEST_F(InputMapperTest, IgnoresWhatNoFingerDoes) {
    struct Row {
        const char* reason;
        SDL_Event event;
    };
    // All rows go to one mapper in turn, so they also show that nothing is left behind: had the
    // right button landed a finger, the release after it would report one.
    const Row rows[] = {
        {"hovering without a button", motion(5, 5)},
        {"the right button", button(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_RIGHT)},
        {"a release with no press", release(5, 5)},
        {"an ordinary key", key(SDLK_a)},
        {"a held Back key repeating", key(SDLK_ESCAPE, true)},
        {"coming back while never away", window(SDL_WINDOWEVENT_FOCUS_GAINED)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_TRUE(m_input.onEvent(row.event).empty());
    }
}

TEST_F(InputMapperTest, EscapeBackspaceAndTheBackKeyAreTheBackKey) {
    for (SDL_Keycode code : {SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_AC_BACK}) {
        SCOPED_TRACE(code);
        auto out = m_input.onEvent(key(code));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind, Kind::Back);
    }
}

// As a phone reports two fingers: each lands and lifts in an event of its
// own, and one moved event carries both.
TEST_F(InputMapperTest, CtrlAtThePressAddsAMirroredSecondFinger) {
    // Mouse events carry no modifiers, so Ctrl is set in SDL's keyboard state, and before the
    // press, which is when the second finger is decided.
    SDL_SetModState(KMOD_LCTRL);
    auto down = m_input.onEvent(press(10, 20));
    ASSERT_EQ(down.size(), 2u);
    expectTouches(down[0], Phase::Began, {{0, {10, 20}}});
    // The mirror of (10, 20) in the 100 × 200 frame: (100 − 10, 200 − 20).
    expectTouches(down[1], Phase::Began, {{1, {90, 180}}});
    auto moved = m_input.onEvent(motion(30, 60));
    ASSERT_EQ(moved.size(), 1u);
    expectTouches(moved[0], Phase::Moved, {{0, {30, 60}}, {1, {70, 140}}});
    // Both fingers lift, whatever Ctrl does by then.
    SDL_SetModState(KMOD_NONE);
    auto up = m_input.onEvent(release(30, 60));
    ASSERT_EQ(up.size(), 2u);
    expectTouches(up[0], Phase::Ended, {{0, {30, 60}}});
    expectTouches(up[1], Phase::Ended, {{1, {70, 140}}});
    EXPECT_TRUE(m_input.onEvent(motion(40, 40)).empty()) << "no finger after the release";
}

TEST_F(InputMapperTest, CtrlDuringADragLandsAndLiftsTheSecondFingerAlone) {
    ASSERT_EQ(m_input.onEvent(press(10, 20)).size(), 1u);
    SDL_SetModState(KMOD_RCTRL);
    auto landed = m_input.onEvent(motion(20, 40));
    // The new finger lands at the mirror of where the mouse is now, (80, 160), not of where it was
    // pressed, (90, 180). It lands before the move, so that the move can carry both fingers.
    ASSERT_EQ(landed.size(), 2u);
    expectTouches(landed[0], Phase::Began, {{1, {80, 160}}});
    expectTouches(landed[1], Phase::Moved, {{0, {20, 40}}, {1, {80, 160}}});

    SDL_SetModState(KMOD_NONE);
    auto lifted = m_input.onEvent(motion(25, 45));
    // The finger lifts at (80, 160), the last place reported for it, and not at (75, 155), the
    // mirror of the new mouse position. The move that follows names finger 0 alone.
    ASSERT_EQ(lifted.size(), 2u);
    // The second finger lifts where it last was.
    expectTouches(lifted[0], Phase::Ended, {{1, {80, 160}}});
    expectTouches(lifted[1], Phase::Moved, {{0, {25, 45}}});
}

TEST_F(InputMapperTest, LosingFocusOrMinimisingSendsToTheBackgroundOnce) {
    auto away = m_input.onEvent(window(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].kind, Kind::Background);
    EXPECT_TRUE(m_input.onEvent(window(SDL_WINDOWEVENT_MINIMIZED)).empty())
        << "minimised while already away";
    auto back = m_input.onEvent(window(SDL_WINDOWEVENT_RESTORED));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].kind, Kind::Foreground);
    EXPECT_TRUE(m_input.onEvent(window(SDL_WINDOWEVENT_FOCUS_GAINED)).empty())
        << "focus after the restore";

    // The second round pairs the events the other way: being minimised also sends to the
    // background, and focus alone brings back. Neither needs its own counterpart.
    auto minimised = m_input.onEvent(window(SDL_WINDOWEVENT_MINIMIZED));
    ASSERT_EQ(minimised.size(), 1u);
    EXPECT_EQ(minimised[0].kind, Kind::Background);
    auto focused = m_input.onEvent(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_EQ(focused[0].kind, Kind::Foreground);
}

TEST_F(InputMapperTest, GoingAwayWithAFingerDownCancelsItFirst) {
    SDL_SetModState(KMOD_LCTRL);
    ASSERT_EQ(m_input.onEvent(press(10, 20)).size(), 2u);
    ASSERT_EQ(m_input.onEvent(motion(12, 22)).size(), 1u);
    auto away = m_input.onEvent(window(SDL_WINDOWEVENT_FOCUS_LOST));
    ASSERT_EQ(away.size(), 2u);
    // Unlike a lift, the cancel names both fingers in one action. It comes before Background, so
    // the touches are over by the time the game pauses; (88, 178) mirrors the last move.
    expectTouches(away[0], Phase::Cancelled, {{0, {12, 22}}, {1, {88, 178}}});
    EXPECT_EQ(away[1].kind, Kind::Background);
    EXPECT_TRUE(m_input.onEvent(release(12, 22)).empty()) << "the finger is already gone";
}

TEST_F(InputMapperTest, ClosingTheWindowOrCtrlQQuits) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event ctrlQ = key(SDLK_q);
    // Here Ctrl is in the event itself while SDL's keyboard state stays clear, so the quit has to
    // come from the key event's own modifiers.
    ctrlQ.key.keysym.mod = KMOD_RCTRL;
    for (const SDL_Event& event : {quit, ctrlQ}) {
        auto out = m_input.onEvent(event);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind, Kind::Quit);
    }
    EXPECT_TRUE(m_input.onEvent(key(SDLK_q)).empty()) << "q alone is no key of the game";
    // Same keys and modifier as above, with only the repeat flag set: that flag alone has to
    // silence it.
    ctrlQ.key.repeat = 1;
    EXPECT_TRUE(m_input.onEvent(ctrlQ).empty()) << "a held Ctrl+Q quits once";
}

} // namespace
