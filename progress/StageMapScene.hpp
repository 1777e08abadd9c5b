#pragma once

// The screen on which the player picks a stage: four background pictures and
// the 80 markers in one container that one finger drags and two fingers zoom,
// opened centred on the stage reached last. Markers are rebuilt from the saved
// statuses every time the screen is built. The live screen registers itself
// (getInstance) from construction until deinit, which the destructor runs.
#include <array>
#include <vector>

#include "engine/Geometry.hpp"
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"
#include "screen/Util.hpp"

namespace engine {
class Touch;
}
class AdvertisementManager;
class Stage;

class StageMapScene : public engine::Layer {
public:
    static constexpr float kMinScale = 0.8f;
    static constexpr float kMaxScale = 1.5f;
    // Scale change per unit of change in the distance between two fingers.
    static constexpr float kPinchRate = 0.0003f;
    // A one-finger move shorter than this on both axes leaves the map still.
    static constexpr float kDragDeadZone = 2.0f;
    static constexpr float kGlideSeconds = 0.2f;

    static engine::RefPtr<engine::Scene> createScene();
    // The live screen, or null.
    static StageMapScene* getInstance();

    StageMapScene();
    ~StageMapScene() override;
    // Builds the screen: container, backgrounds, markers.
    bool init();
    // Unregisters the screen. Safe to call more than once.
    virtual void deinit();

    void onEnter() override;
    void update(float dt) override;
    void onTouchesBegan(const std::vector<engine::Touch*>& touches) override;
    void onTouchesMoved(const std::vector<engine::Touch*>& touches) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches) override;

    void setUpStages();
    void scale(float factor);
    // Glides back to the current stage when a pinch was on; false otherwise.
    bool endPinching();

    // Stage 1 … 80 in the container's coordinates.
    [[nodiscard]] engine::Vec2 getStagePosition(int stage) const;
    // Where a tap hits the centre of the marker of `stage`, in world design
    // coordinates (the inverse of the tap test).
    [[nodiscard]] engine::Vec2 getMarkerWorldPosition(int stage) const;
    // Marker of stage 1 … 80, or null.
    [[nodiscard]] Stage* getStage(int stage) const;
    [[nodiscard]] engine::Layer* getContainer() const { return m_container.get(); }
    // The container's lower-left corner as it lies at scale 1: the point the
    // drag, the edge rules and the tap test work with.
    [[nodiscard]] engine::Vec2 getMapPosition() const;
    [[nodiscard]] float getZoomScale() const { return m_zoomScale; }
    [[nodiscard]] int getCurrentStageIndex() const { return m_currentStageIndex; }
    [[nodiscard]] bool isPinching() const { return m_pinching; }

private:
    void addBackgrounds();
    void keepMapOnScreen();
    void setMapPosition(const engine::Vec2& lowerLeft);
    void pinch(const engine::Touch& a, const engine::Touch& b);
    void drag(const engine::Vec2& current);
    // The first marker under `touch`, by the tap test, or null.
    [[nodiscard]] Stage* markerAt(const engine::Vec2& touch) const;
    void startStage(const Stage& marker);
    // Offset of the container's scaled lower-left corner from its position.
    [[nodiscard]] engine::Vec2 scaleOffset() const;

    static StageMapScene* _instance;

    std::array<engine::Vec2, Util::kStageCount> m_stagePositions{};
    std::vector<engine::RefPtr<Stage>> m_stages;
    engine::RefPtr<engine::Layer> m_container;
    float m_zoomScale = 1.0f;
    int m_currentStageIndex = 0;
    engine::Vec2 m_lastTouch;
    engine::Vec2 m_firstStart;
    engine::Vec2 m_secondStart;
    bool m_firstDown = false;
    bool m_secondDown = false;
    bool m_pinching = false;
    // Set when a drag or a pinch moved the map; the releases that end it
    // start no stage. Cleared when a touch begins.
    bool m_dragged = false;
    // Not owned: the hub's, or null when there is no application (tests).
    AdvertisementManager* m_adManager = nullptr;
};
