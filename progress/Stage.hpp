#pragma once

// One marker of the stage map: the marker by status, the two-digit number,
// the best stars of a cleared stage and, on the stage reached last, a pin and
// a speech bubble. It handles no touches: the map tests taps against it.
// Owned by the map's container, like every node.
#include <string>

#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"
#include "progress/StageStatus.hpp"

namespace engine {
class LabelAtlas;
class Sprite;
} // namespace engine

class Stage : public engine::Layer {
public:
    static engine::RefPtr<Stage> create();
    Stage();
    ~Stage() override;

    void setUpStage(int stageNumber, int status);
    void showPin();

    // The number label's text: ':' is the atlas cell of the digit zero.
    [[nodiscard]] static std::string labelText(int stageNumber);

    [[nodiscard]] int getStageNumber() const { return m_stageNumber; }
    [[nodiscard]] int getStatus() const { return m_status; }
    [[nodiscard]] engine::Sprite* getMarker() const { return m_marker.get(); }
    [[nodiscard]] engine::LabelAtlas* getNumberLabel() const { return m_number.get(); }
    // Null unless the stage is cleared with stars.
    [[nodiscard]] engine::Sprite* getStar() const { return m_star.get(); }
    [[nodiscard]] engine::Sprite* getPin() const { return m_pin.get(); }
    [[nodiscard]] engine::Sprite* getBubble() const { return m_bubble.get(); }

private:
    int m_stageNumber = 0;
    int m_status = Locked;
    engine::RefPtr<engine::Sprite> m_marker;
    engine::RefPtr<engine::LabelAtlas> m_number;
    engine::RefPtr<engine::Sprite> m_star;
    engine::RefPtr<engine::Sprite> m_pin;
    engine::RefPtr<engine::Sprite> m_bubble;
};
