#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Sprite.hpp"
#include "play/BoardKernel.hpp"
#include "play/GameObject.hpp"

namespace engine {
class Node;
}
class FrameRun;

// One gem: a colour (the inherited `type`), an optional special kind, a grid
// cell, and the motion state that lets it fall into place with one bounce,
// travel during a swap, sparkle while idle and play its breaking animation.
//
// The board manager creates, ticks and deletes gems; it reads the public
// state below to decide what may be swapped, matched, refilled or ended.
// The board keeps what its rules read of each gem (colour, kind, at rest,
// moving) and reads a gem again only once it says it changed: every method
// here says so, and a direct write to a field below must be followed by
// markChanged (the setters do it).
class Puyo : public GameObject {
public:
    static constexpr int kindNone = 0;
    static constexpr int kindMulti = 20;
    static constexpr int kindTime = 21;
    static constexpr int kindHorizontal = 23;
    static constexpr int kindVertical = 24;
    // The breaking animation runs this long before the gem is removed.
    static constexpr float breakSeconds = 0.7f;
    static constexpr float fallStartSpeed = 350.0f;
    static constexpr float fallAcceleration = 6000.0f;
    static constexpr float swapStartSpeed = 100.0f;
    static constexpr float swapAcceleration = 3000.0f;

    Puyo();
    ~Puyo() override;

    void reset();
    // The batch argument is accepted for callers that pass one; pictures are
    // always children of `sprite`.
    void createSpriteWithType(int colour, engine::Node* batch = nullptr);
    // The colour's picture name, or null for a value without one.
    [[nodiscard]] static const char* getImageStr(int colour);

    // The cells whose gems changed, as a board gathers them: once for its
    // kernel and once for its frame's tick, each cleared by its reader.
    struct Marks {
        BoardKernel::Mask kernel = 0;
        BoardKernel::Mask tick = 0;
    };
    // The board that holds the gem in `cell` hears of its changes from now
    // on, and of its destruction (nullptr: none). The board watches it again
    // whenever it finds the gem in another cell.
    void watch(Marks* marks, int cell) {
        m_marks = marks;
        m_cell = cell;
    }
    // Tells the watching board (and every board's change count) that the
    // gem's state changed.
    void markChanged() {
        noteChange();
        markCell();
    }
    // The watching board's part alone, for the board's own writes.
    void markCell() {
        if (m_marks) {
            m_marks->kernel |= BoardKernel::bit(m_cell);
            m_marks->tick |= BoardKernel::bit(m_cell);
        }
    }
    void setColour(int colour) { assign(type, colour); }
    // The kind alone, without its picture.
    void setSpecialKind(int kind) { assign(specialKind, kind); }
    void setSwapSpeed(float speed) { assign(swapSpeed, speed); }
    // Asks for (or drops) the board check once the gem rests.
    void setNeedCheck(bool on) { assign(needCheck, on); }

    void setPosition(float newX, float newY) {
        GameObject::setPosition(newX, newY);
        markCell();
    }
    void setIJ(int newI, int newJ);
    void setPos(float newX, float newY);
    void setPosByIJ(int xBase, int yBase);
    void moveTo(float newX, float newY);
    void move(float dx, float dy);
    void swapTo(const Puyo& other);
    // Copies the whole state, the sprite reference included. The caller
    // clears the copy's `sprite` before destroying it, or the copy would take
    // the shared picture out of the scene.
    void copyTo(Puyo& other) const;

    // The board asks these of every gem in every frame: kept here, so that
    // they inline into its scans.
    [[nodiscard]] bool isSwapFinished() const {
        if (swapI == -1 && swapJ == -1)
            return false;
        return swapFinished;
    }
    [[nodiscard]] bool canSelect() const { return isAtRest() && !(breakTimer > 0.0f); }
    [[nodiscard]] bool canCombine() const {
        return isAtRest() && (breakTimer == 0.0f || justCombined);
    }
    // In its place and not travelling: what both tests above ask first.
    [[nodiscard]] bool isInPlace() const { return isAtRest(); }
    [[nodiscard]] bool isSpecial() const { return specialKind > 0; }
    [[nodiscard]] bool isBreaking() const { return breakTimer > 0.0f; }

    void combine();
    void playNormalAnimation();
    void addMultiApple();
    void addHorizontalLineItem();
    void addVerticalLineItem();
    void addTimeItem();
    void addBanishShin();
    void createBreakingAnimation();
    void stopActions();

    // Resting in its cell: not swapping, falling or breaking. A frame's tick
    // changes nothing of such a gem, which is told here where the board's
    // scan can see it.
    [[nodiscard]] bool isIdle() const {
        return !banished && swapI == -1 && swapJ == -1 && y == targetY && !falling &&
               breakTimer == 0.0f;
    }
    // One frame. True once the gem has finished breaking and its sprite is
    // gone; the owner then deletes it.
    bool tick(float dt) { return isIdle() ? false : tickMoving(dt); }

    int i = 0;
    int j = 0;
    int swapI = -1;
    int swapJ = -1;
    float swapX = 0.0f;
    float swapY = 0.0f;
    float swapSpeed = 0.0f;
    float breakTimer = 0.0f;
    float targetX = 0.0f;
    float targetY = 0.0f;
    bool justCombined = false;
    int specialKind = kindNone;
    bool falling = false;
    bool swapBack = false;
    bool swapFinished = false;
    bool needCheck = false;
    bool swappedByPlayer = false;
    bool banished = false;
    bool idleAnimating = false;
    engine::RefPtr<engine::Sprite> gemSprite;
    engine::RefPtr<engine::Action> idleAction;
    bool breakingStarted = false;
    bool bounced = false;

private:
    Marks* m_marks = nullptr;
    int m_cell = 0;

    template <class T> void assign(T& field, T value) {
        field = value;
        markChanged();
    }

    // In its place and not travelling.
    [[nodiscard]] bool isAtRest() const {
        return y == targetY && x == targetX && y == swapY && x == swapX && swapI == -1 &&
               swapJ == -1;
    }
    bool tickMoving(float dt);
    // move() within a tick, which has marked the gem already.
    void shift(float dx, float dy);
    void processMove(float dt);
    void processFall(float dt);
    [[nodiscard]] bool processDisappear(float dt);
    void setSpecialPicture(int kind, const FrameRun& run);
    void playMultiBreaking();
    void playTimeBreaking();
    void playLinesBreaking(const FrameRun& run);
    void playBreaking();
};
