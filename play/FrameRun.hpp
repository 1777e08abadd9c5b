#pragma once

#include <string>
#include <vector>

#include "engine/Animation.hpp"
#include "engine/RefPtr.hpp"
#include "engine/SpriteFrame.hpp"

// A numbered run of sprite-sheet frames, "<prefix>_01.png" … ("_%d" from 10
// on), each shown `delay` seconds: the pictures of one kind of gem or tile
// animation. Its animation is put together on first use and kept in the
// engine's AnimationCache, so that every gem of a kind shares one and the
// names are formatted and looked up once, not for every gem.
//
// `shownFirst` is the frame a sprite shows before the animation's first step;
// a new animation looks that frame up first, then the run in order, which is
// the order the missing ones are reported in.
class FrameRun {
public:
    FrameRun(std::string prefix, int first, int last, float delay, int shownFirst = 0);

    [[nodiscard]] std::vector<std::string> frameNames() const;
    [[nodiscard]] engine::RefPtr<engine::Animation> animation() const;
    // The frame to show first, taken from the run's animation.
    [[nodiscard]] engine::RefPtr<engine::SpriteFrame>
    shownFirstFrame(const engine::Animation& animation) const;

private:
    std::string m_prefix;
    int m_first;
    int m_last;
    float m_delay;
    int m_shownFirst;
    // Names the run in the animation cache: the prefix alone may serve two
    // runs of different speed.
    std::string m_key;
};
