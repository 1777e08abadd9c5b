#pragma once

#include "engine/LabelAtlas.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Sprite.hpp"

// What the clear and the game-over screens share: the stage they report on,
// the result counter with its full-screen ad, the ad wall, the way out and
// the parts of the layout both draw alike.
class ResultScreen {
public:
    struct Headings {
        engine::RefPtr<engine::Sprite> level;
        engine::RefPtr<engine::Sprite> score;
        engine::RefPtr<engine::Sprite> best;
    };
    struct Numbers {
        engine::RefPtr<engine::LabelAtlas> level;
        engine::RefPtr<engine::LabelAtlas> score;
        engine::RefPtr<engine::LabelAtlas> best;
    };

    // Every n-th result screen (clear and game-over together) brings a
    // full-screen ad.
    static constexpr int kFullScreenAdEvery = 3;

    // "KEY_GAME_STARS_GOT<stage>" (default 0). A value outside 0 … 3 (a
    // damaged or edited store) is logged and read as 0, so the next clear
    // replaces it and it never swells the leaderboard total.
    [[nodiscard]] static int storedStars(int stage);
    // Adds one to "KEY_GAME_PLAY_TIME"; on every third screen a full-screen ad:
    // the hub's interstitial for a Japanese device, the host's PlayHaven else.
    static void countResultScreen();
    // Logs "ad" and opens the host's GameFeat wall.
    static void showAdWall();

    // --- layout ----------------------------------------------------------------
    // The zoomed game backdrop at the centre, scaled to the screen's height.
    static void addBackdrop(engine::Node& screen);
    // The score frame, its bottom 40 points above the panel's centre.
    static engine::RefPtr<engine::Sprite> addScoreFrame(engine::Node& screen,
                                                        const engine::Sprite& panel);
    // Level, score and best headings in the application language, right-aligned
    // on the centre line, 30 points apart around `frameY`.
    static Headings addHeadings(engine::Node& screen, bool japanese, float frameY);
    // Their numbers, left-aligned 10 points right of each heading.
    static Numbers addNumbers(engine::Node& screen, const Headings& headings, int zOrder);
};
