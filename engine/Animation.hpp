#pragma once

#include <string>
#include <vector>

#include "engine/RefPtr.hpp"
#include "engine/SpriteFrame.hpp"

namespace engine {

// Frames shown one after another, each for `delayPerUnit` seconds, `loops`
// times (Animate plays it).
class Animation : public Ref {
public:
    static RefPtr<Animation> create(std::vector<RefPtr<SpriteFrame>> frames, float delayPerUnit,
                                    unsigned loops = 1);
    // Frames looked up by name in the sprite frame cache (placeholders for
    // missing names).
    static RefPtr<Animation> createWithFrameNames(const std::vector<std::string>& names,
                                                  float delayPerUnit, unsigned loops = 1);
    Animation(std::vector<RefPtr<SpriteFrame>> frames, float delayPerUnit, unsigned loops);

    [[nodiscard]] const std::vector<RefPtr<SpriteFrame>>& getFrames() const { return m_frames; }
    [[nodiscard]] float getDelayPerUnit() const { return m_delay; }
    [[nodiscard]] unsigned getLoops() const { return m_loops; }
    void setRestoreOriginalFrame(bool restore) { m_restoreOriginalFrame = restore; }
    [[nodiscard]] bool getRestoreOriginalFrame() const { return m_restoreOriginalFrame; }
    [[nodiscard]] float getDuration() const;

private:
    std::vector<RefPtr<SpriteFrame>> m_frames;
    float m_delay;
    unsigned m_loops;
    bool m_restoreOriginalFrame = false;
};

} // namespace engine
