#include "play/Puyo.hpp"

#include <array>
#include <cmath>
#include <string>

#include "engine/Animate.hpp"
#include "engine/Animation.hpp"
#include "engine/RepeatForever.hpp"
#include "play/FrameRun.hpp"
#include "screen/Util.hpp"

namespace {

// The colour's name, or an empty text for the values that have none.
const char* nameOrEmpty(int colour) {
    const char* name = Puyo::getImageStr(colour);
    return name ? name : "";
}

// The colours that have a name, and one more for every value without.
constexpr int namedColours = 7;

// Values outside 0 to 6 share the last slot, so the index stays inside the array: 3 gives 3, while
// -1 and 9 both give 7.
std::size_t colourSlot(int colour) {
    return static_cast<std::size_t>(Puyo::getImageStr(colour) ? colour : namedColours);
}

// Runs of every colour (and of the values without a name), made once.
template <class MakeRun> std::array<FrameRun, namedColours + 1> colourRuns(MakeRun makeRun) {
    return {makeRun(0), makeRun(1), makeRun(2), makeRun(3),
            makeRun(4), makeRun(5), makeRun(6), makeRun(namedColours)};
}

// The runs are built on the first call and live until the program ends, so the returned reference
// may be kept.
const FrameRun& idleRun(int colour) {
    static const auto runs = colourRuns(
        [](int c) { return FrameRun(std::string("jewel_") + nameOrEmpty(c), 1, 7, 0.15f); });
    return runs[colourSlot(colour)];
}

// Numbered from 0, but the picture shown first is number 1.
const FrameRun& breakingRun(int colour) {
    static const auto runs = colourRuns([](int c) {
        return FrameRun(std::string("obj_bubble_") + nameOrEmpty(c), 0, 11, 0.05f, 1);
    });
    return runs[colourSlot(colour)];
}

// A gem sprite showing the run's first picture.
engine::RefPtr<engine::Sprite> pictureOf(const FrameRun& run,
                                         const engine::RefPtr<engine::Animation>& animation) {
    return engine::Sprite::createWithSpriteFrame(run.shownFirstFrame(*animation));
}

// Both signs of an axis' remaining distance, before and after a tick: the
// travel has arrived once they are no longer strictly the same.
bool hasArrived(float before, float after) {
    // With 3 before and -2 after, the goal was passed and the answer is true; with 3 and 1 it is
    // false. An axis without travel has 0 and 0, which counts as arrived.
    return (before >= 0.0f && after <= 0.0f) || (before <= 0.0f && after >= 0.0f);
}

} // namespace

Puyo::Puyo() = default;

Puyo::~Puyo() {
    // The cell a board saw the gem in must be read again, whatever comes to
    // stand there next (a new gem may take the same address).
    markCell();
}

void Puyo::reset() {
    markChanged();
    swapI = -1;
    swapJ = -1;
    breakTimer = 0.0f;
    type = 0;
    specialKind = kindNone;
    banished = false;
    idleAnimating = false;
    bounced = false;
}

const char* Puyo::getImageStr(int colour) {
    static constexpr const char* names[] = {"h", "m", "o", "r", "re", "u", "pants"};
    if (colour < 0 || colour >= static_cast<int>(std::size(names)))
        return nullptr;
    return names[colour];
}

void Puyo::createSpriteWithType(int colour, engine::Node* /*batch*/) {
    markChanged();
    type = colour;
    const FrameRun& run = idleRun(colour);
    const auto animation = run.animation();
    idleAction = engine::Animate::create(animation);
    gemSprite = pictureOf(run, animation);
    if (sprite)
        sprite->addChild(gemSprite);
}

void Puyo::setIJ(int newI, int newJ) {
    markChanged();
    i = newI;
    j = newJ;
}

// Puts the fall target and the swap target on the same point as the gem. isAtRest() compares these
// floats for exact equality, which holds because they receive the same value.
void Puyo::setPos(float newX, float newY) {
    setPosition(newX, newY);
    targetX = swapX = newX;
    targetY = swapY = newY;
}

void Puyo::setPosByIJ(int xBase, int yBase) {
    // Columns are 80 apart and rows 81, with odd columns 40 higher. Bases 40 and 97 with i = 3 and
    // j = 8 give x = 280 and y = 97 + 648 + 40 = 785.
    const int px = xBase + 80 * i;
    const int py = yBase + 81 * j + (i % 2 != 0 ? 40 : 0);
    setPos(static_cast<float>(px), static_cast<float>(py));
}

void Puyo::moveTo(float newX, float newY) {
    markChanged();
    targetX = newX;
    targetY = newY;
    fallSpeed = fallStartSpeed;
    needCheck = true;
}

void Puyo::move(float dx, float dy) {
    setPosition(x + dx, y + dy);
}

void Puyo::shift(float dx, float dy) {
    GameObject::setPosition(x + dx, y + dy);
}

void Puyo::swapTo(const Puyo& other) {
    markChanged();
    swapI = other.i;
    swapJ = other.j;
    swapX = other.x;
    swapY = other.y;
    swapSpeed = swapStartSpeed;
    needCheck = true;
}

void Puyo::copyTo(Puyo& other) const {
    other.markChanged();
    other.i = i;
    other.j = j;
    other.swapI = swapI;
    other.swapJ = swapJ;
    other.swapX = swapX;
    other.swapY = swapY;
    other.swapSpeed = swapSpeed;
    other.breakTimer = breakTimer;
    other.targetX = targetX;
    other.targetY = targetY;
    other.justCombined = justCombined;
    other.falling = falling;
    other.swapBack = swapBack;
    other.swapFinished = swapFinished;
    other.needCheck = needCheck;
    other.swappedByPlayer = swappedByPlayer;
    other.banished = banished;
    other.idleAnimating = idleAnimating;
    other.breakingStarted = breakingStarted;
    other.bounced = bounced;
    other.specialKind = specialKind;
    other.type = type;
    other.fallSpeed = fallSpeed;
    other.x = x;
    other.y = y;
    other.sprite = sprite;
}

void Puyo::combine() {
    markChanged();
    stopActions();
    breakTimer = breakSeconds;
    needCheck = false;
    justCombined = true;
}

void Puyo::playNormalAnimation() {
    if (gemSprite && idleAction)
        gemSprite->runAction(idleAction);
    // Set even if no action could be started; the board's tick clears it once it finds nothing
    // running.
    idleAnimating = true;
}

void Puyo::setSpecialPicture(int kind, const FrameRun& run) {
    markChanged();
    specialKind = kind;
    if (!sprite)
        return;
    sprite->removeAllChildren(true);
    const auto animation = run.animation();
    gemSprite = pictureOf(run, animation);
    sprite->addChild(gemSprite);
    gemSprite->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
}

void Puyo::addMultiApple() {
    static const FrameRun run("jewel_pants", 1, 7, 0.1f);
    setSpecialPicture(kindMulti, run);
}

void Puyo::addHorizontalLineItem() {
    static const FrameRun run("jewel_right_s", 1, 7, 0.1f);
    setSpecialPicture(kindHorizontal, run);
}

void Puyo::addVerticalLineItem() {
    static const FrameRun run("jewel_right_l", 1, 7, 0.1f);
    setSpecialPicture(kindVertical, run);
}

void Puyo::addTimeItem() {
    static const FrameRun run("jewel_time", 1, 4, 0.1f);
    setSpecialPicture(kindTime, run);
}

void Puyo::addBanishShin() {
    markChanged();
    if (specialKind <= kindNone)
        banished = true;
}

void Puyo::createBreakingAnimation() {
    switch (specialKind) {
    case kindMulti:
        playMultiBreaking();
        break;
    case kindTime:
        playTimeBreaking();
        break;
    case kindHorizontal: {
        static const FrameRun run("obj_bubble_right_s", 1, 12, 0.1f);
        playLinesBreaking(run);
        break;
    }
    case kindVertical: {
        static const FrameRun run("obj_bubble_right_l", 1, 12, 0.1f);
        playLinesBreaking(run);
        break;
    }
    default:
        playBreaking();
        break;
    }
}

namespace {

// Replaces every picture of `container` with the run's first picture,
// running the run's animation once.
engine::RefPtr<engine::Sprite> showOnce(engine::Sprite* container, const FrameRun& run) {
    container->removeAllChildren(true);
    const auto animation = run.animation();
    auto picture = pictureOf(run, animation);
    container->addChild(picture);
    picture->runAction(engine::Animate::create(animation));
    return picture;
}

} // namespace

void Puyo::playMultiBreaking() {
    static const FrameRun run("obj_bubble_pants", 1, 8, 0.1f);
    if (sprite)
        gemSprite = showOnce(sprite.get(), run);
}

void Puyo::playTimeBreaking() {
    static const FrameRun run("obj_bubble_time", 1, 7, 0.1f);
    if (sprite)
        gemSprite = showOnce(sprite.get(), run);
}

void Puyo::playLinesBreaking(const FrameRun& run) {
    if (sprite)
        gemSprite = showOnce(sprite.get(), run);
}

void Puyo::playBreaking() {
    if (sprite)
        gemSprite = showOnce(sprite.get(), breakingRun(type));
}

void Puyo::stopActions() {
    if (!sprite)
        return;
    sprite->stopAllActions();
    // The animation runs on the picture, a child of `sprite`, so stopping the parent's own actions
    // would not reach it.
    for (const auto& child : sprite->getChildren())
        child->stopAllActions();
}

bool Puyo::tickMoving(float dt) {
    // A moving gem changes in nearly every tick, and not always through the
    // methods that say so: marked once here, its tick's own steps go
    // unmarked.
    markCell();
    if (banished) {
        // A gem of the multi gem's colour still above the board is shown at
        // the score bar while it breaks.
        if (specialKind <= kindNone && y > 920.0f)
            GameObject::setPosition(std::trunc(Util::POINT_CENTER.x - 10.0f), 920.0f);
    } else {
        processMove(dt);
    }
    if (!processDisappear(dt))
        return false;
    idleAction = nullptr;
    return true;
}

void Puyo::processMove(float dt) {
    float a = 0.0f, b = 0.0f, e = 0.0f, d = 0.0f;
    if (swapI != -1 && x != swapX) {
        a = swapX - x;
        const float step = swapSpeed * dt;
        shift(a > 0.0f ? step : -step, 0.0f);
        b = swapX - x;
        swapSpeed += swapAcceleration * dt;
    }
    if (swapJ != -1 && y != swapY) {
        e = swapY - y;
        const float step = swapSpeed * dt;
        shift(0.0f, e > 0.0f ? step : -step);
        d = swapY - y;
        swapSpeed += swapAcceleration * dt;
    }
    const bool swapping = swapI != -1 || swapJ != -1;
    if (!swapping) {
        processFall(dt);
        return;
    }
    if (!hasArrived(a, b) || !hasArrived(e, d))
        return;
    i = swapI;
    j = swapJ;
    setPos(swapX, swapY);
    if (swapBack) {
        swapBack = false;
        swapI = -1;
        swapJ = -1;
    } else {
        swapFinished = true;
    }
    swapSpeed = 0.0f;
}

void Puyo::processFall(float dt) {
    if (y == targetY) {
        // Landed in the frame before: nothing moves, but the board is now
        // at rest here.
        if (falling)
            noteChange();
        falling = false;
        return;
    }
    falling = true;
    shift(0.0f, -fallSpeed * dt);
    if (y <= targetY) {
        if (!bounced) {
            // The bounce: shown 30 units up for this frame, and the fall goes
            // on from 60 units up.
            const float contact = y;
            GameObject::setPosition(x, contact + 60.0f);
            if (sprite)
                sprite->setPosition(x, contact + 30.0f);
            bounced = true;
        } else {
            bounced = false;
            setPos(x, targetY);
        }
    }
    fallSpeed += fallAcceleration * dt;
}

bool Puyo::processDisappear(float dt) {
    if (breakTimer == 0.0f)
        return false;
    if (!breakingStarted) {
        breakingStarted = true;
        createBreakingAnimation();
    }
    // Noted in each tick of the countdown, so a move check made while the gem breaks is not
    // reused.
    noteChange();
    justCombined = false;
    // Starting from 0.7 with ticks of 0.25, the timer goes to 0.45, 0.2 and -0.05, so the third
    // tick removes the sprite.
    breakTimer -= dt;
    if (breakTimer > 0.0f)
        return false;
    removeSprite();
    return true;
}
