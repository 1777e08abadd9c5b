#pragma once

#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

// What the clear and the game-over screens share: the stage they report on,
// the result counter with its full-screen ad, the ad wall and the way out.
class ResultScreen {
public:
    static constexpr int kFirstStage = 1;
    static constexpr int kLastStage = 80;
    // Every n-th result screen (clear and game-over together) brings a
    // full-screen ad.
    static constexpr int kFullScreenAdEvery = 3;

    // "KEY_SELECTED_STAGE" (default 1); a value outside 1 … 80 is logged and
    // taken as 1, so no per-stage key past the last stage is ever formed.
    [[nodiscard]] static int selectedStage();
    // The images of the result screens follow the host's application language.
    [[nodiscard]] static bool isApplicationJapanese();
    // Adds one to "KEY_GAME_PLAY_TIME"; on every third screen a full-screen ad:
    // the hub's interstitial for a Japanese device, the host's PlayHaven else.
    static void countResultScreen();
    // Logs "ad" and opens the host's GameFeat wall.
    static void showAdWall();
    // Replaces the running scene through the 0.3-second fade.
    static void changeScene(const engine::RefPtr<engine::Scene>& scene);
};
