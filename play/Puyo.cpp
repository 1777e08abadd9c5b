#include "play/Puyo.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Animate.hpp"
#include "engine/Animation.hpp"
#include "engine/RepeatForever.hpp"
#include "shell/Util.hpp"

namespace {

// The colour's name, or an empty text for the values that have none.
const char* nameOrEmpty(int colour) {
    const char* name = Puyo::getImageStr(colour);
    return name ? name : "";
}

// "<prefix>_0%d.png" for the numbers below 10, "<prefix>_%d.png" above.
std::vector<std::string> numberedFrames(const std::string& prefix, int first, int last) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(last - first + 1));
    char buffer[16];
    for (int n = first; n <= last; ++n) {
        std::snprintf(buffer, sizeof buffer, n < 10 ? "_0%d.png" : "_%d.png", n);
        names.push_back(prefix + buffer);
    }
    return names;
}

engine::RefPtr<engine::Animate> animateOnce(const std::vector<std::string>& names, float delay) {
    return engine::Animate::create(engine::Animation::createWithFrameNames(names, delay));
}

// Both signs of an axis' remaining distance, before and after a tick: the
// travel has arrived once they are no longer strictly the same.
bool hasArrived(float before, float after) {
    return (before >= 0.0f && after <= 0.0f) || (before <= 0.0f && after >= 0.0f);
}

} // namespace

Puyo::Puyo() = default;

Puyo::~Puyo() = default;

void Puyo::reset() {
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
    type = colour;
    const auto names = numberedFrames(std::string("jewel_") + nameOrEmpty(colour), 1, 7);
    idleAction = animateOnce(names, 0.15f);
    gemSprite = engine::Sprite::createWithSpriteFrameName(names.front());
    if (sprite)
        sprite->addChild(gemSprite);
}

void Puyo::setIJ(int newI, int newJ) {
    i = newI;
    j = newJ;
}

void Puyo::setPos(float newX, float newY) {
    setPosition(newX, newY);
    targetX = swapX = newX;
    targetY = swapY = newY;
}

void Puyo::setPosByIJ(int xBase, int yBase) {
    const int px = xBase + 80 * i;
    const int py = yBase + 81 * j + (i % 2 != 0 ? 40 : 0);
    setPos(static_cast<float>(px), static_cast<float>(py));
}

void Puyo::moveTo(float newX, float newY) {
    targetX = newX;
    targetY = newY;
    fallSpeed = fallStartSpeed;
    needCheck = true;
}

void Puyo::move(float dx, float dy) {
    setPosition(x + dx, y + dy);
}

void Puyo::swapTo(const Puyo& other) {
    swapI = other.i;
    swapJ = other.j;
    swapX = other.x;
    swapY = other.y;
    swapSpeed = swapStartSpeed;
    needCheck = true;
}

void Puyo::copyTo(Puyo& other) const {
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

bool Puyo::isSwapFinished() const {
    if (swapI == -1 && swapJ == -1)
        return false;
    return swapFinished;
}

bool Puyo::canSelect() const {
    return y == targetY && x == targetX && y == swapY && x == swapX && swapI == -1 && swapJ == -1 &&
           !(breakTimer > 0.0f);
}

bool Puyo::canCombine() const {
    const bool atRest =
        y == targetY && x == targetX && y == swapY && x == swapX && swapI == -1 && swapJ == -1;
    return atRest && (breakTimer == 0.0f || justCombined);
}

void Puyo::combine() {
    stopActions();
    breakTimer = breakSeconds;
    needCheck = false;
    justCombined = true;
}

void Puyo::playNormalAnimation() {
    if (gemSprite && idleAction)
        gemSprite->runAction(idleAction);
    idleAnimating = true;
}

void Puyo::setSpecialPicture(int kind, const char* prefix, int frames) {
    specialKind = kind;
    if (!sprite)
        return;
    sprite->removeAllChildren(true);
    const auto names = numberedFrames(prefix, 1, frames);
    gemSprite = engine::Sprite::createWithSpriteFrameName(names.front());
    sprite->addChild(gemSprite);
    gemSprite->runAction(engine::RepeatForever::create(animateOnce(names, 0.1f)));
}

void Puyo::addMultiApple() {
    setSpecialPicture(kindMulti, "jewel_pants", 7);
}

void Puyo::addHorizontalLineItem() {
    setSpecialPicture(kindHorizontal, "jewel_right_s", 7);
}

void Puyo::addVerticalLineItem() {
    setSpecialPicture(kindVertical, "jewel_right_l", 7);
}

void Puyo::addTimeItem() {
    setSpecialPicture(kindTime, "jewel_time", 4);
}

void Puyo::addBanishShin() {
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
    case kindHorizontal:
        playLinesBreaking("s");
        break;
    case kindVertical:
        playLinesBreaking("l");
        break;
    default:
        playBreaking();
        break;
    }
}

namespace {

// Replaces every picture of `container` with the first frame of `names`
// (or the frame called `firstName`) running the animation once.
engine::RefPtr<engine::Sprite> showOnce(engine::Sprite* container,
                                        const std::vector<std::string>& names,
                                        const std::string& firstName, float delay) {
    container->removeAllChildren(true);
    auto picture = engine::Sprite::createWithSpriteFrameName(firstName);
    container->addChild(picture);
    picture->runAction(animateOnce(names, delay));
    return picture;
}

} // namespace

void Puyo::playMultiBreaking() {
    if (!sprite)
        return;
    const auto names = numberedFrames("obj_bubble_pants", 1, 8);
    gemSprite = showOnce(sprite.get(), names, names.front(), 0.1f);
}

void Puyo::playTimeBreaking() {
    if (!sprite)
        return;
    const auto names = numberedFrames("obj_bubble_time", 1, 7);
    gemSprite = showOnce(sprite.get(), names, names.front(), 0.1f);
}

void Puyo::playLinesBreaking(const char* lineName) {
    if (!sprite)
        return;
    const auto names = numberedFrames(std::string("obj_bubble_right_") + lineName, 1, 12);
    gemSprite = showOnce(sprite.get(), names, names.front(), 0.1f);
}

void Puyo::playBreaking() {
    if (!sprite)
        return;
    // Numbered from 0, but the picture shown first is number 1.
    const auto names = numberedFrames(std::string("obj_bubble_") + nameOrEmpty(type), 0, 11);
    gemSprite = showOnce(sprite.get(), names, names[1], 0.05f);
}

void Puyo::stopActions() {
    if (!sprite)
        return;
    sprite->stopAllActions();
    for (const auto& child : sprite->getChildren())
        child->stopAllActions();
}

bool Puyo::tick(float dt) {
    if (banished) {
        // A gem of the multi gem's colour still above the board is shown at
        // the score bar while it breaks.
        if (specialKind <= kindNone && y > 920.0f)
            setPosition(std::trunc(Util::POINT_CENTER.x - 10.0f), 920.0f);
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
        move(a > 0.0f ? step : -step, 0.0f);
        b = swapX - x;
        swapSpeed += swapAcceleration * dt;
    }
    if (swapJ != -1 && y != swapY) {
        e = swapY - y;
        const float step = swapSpeed * dt;
        move(0.0f, e > 0.0f ? step : -step);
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
        falling = false;
        return;
    }
    falling = true;
    move(0.0f, -fallSpeed * dt);
    if (y <= targetY) {
        if (!bounced) {
            // The bounce: shown 30 units up for this frame, and the fall goes
            // on from 60 units up.
            const float contact = y;
            setPosition(x, contact + 60.0f);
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
    justCombined = false;
    breakTimer -= dt;
    if (breakTimer > 0.0f)
        return false;
    removeSprite();
    return true;
}
