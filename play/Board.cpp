#include "play/Board.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/Animate.hpp"
#include "engine/Animation.hpp"

namespace {

const char* pictureOf(int tileType) {
    switch (tileType) {
    case Board::typeClean:
    case Board::typeHalfDirty:
        return "obj_clear_panel_half.png";
    case Board::typeDirty:
        return "obj_clear_panel.png";
    case Board::typeRock:
        return "obj_rock_nobg.png";
    case Board::typeMoai:
        return "obj_moai.png";
    case Board::typePreMoai:
        return "obj_before_moai.png";
    default:
        return nullptr;
    }
}

// "<prefix>_0%d.png" for the numbers below 10, "<prefix>_%d.png" above.
std::vector<std::string> numberedFrames(const std::string& prefix, int first, int last) {
    std::vector<std::string> names;
    char buffer[16];
    for (int n = first; n <= last; ++n) {
        std::snprintf(buffer, sizeof buffer, n < 10 ? "_0%d.png" : "_%d.png", n);
        names.push_back(prefix + buffer);
    }
    return names;
}

} // namespace

Board::Board() = default;

Board::~Board() = default;

void Board::createSpriteWithHP(int t) {
    type = t;
    const char* picture = pictureOf(t);
    if (!picture || !sprite)
        return;
    image = engine::Sprite::createWithSpriteFrameName(picture);
    if (t == typeClean)
        image->setVisible(false);
    sprite->addChild(image);
}

void Board::setHP(int newHp) {
    hp = newHp;
}

void Board::changeSpriteWithHp(int newHp) {
    removeImage();
    if (newHp >= 0 && newHp <= 2)
        createSpriteWithHP(newHp);
}

void Board::playMoaiBreaking() {
    removeImage();
    if (!sprite)
        return;
    sprite->stopAllActions();
    const auto names = type == typeMoai ? numberedFrames("obj_bubble_moai", 1, 11)
                                        : numberedFrames("obj_make_moai", 1, 9);
    image = engine::Sprite::createWithSpriteFrameName(names.front());
    sprite->addChild(image);
    image->runAction(engine::Animate::create(engine::Animation::createWithFrameNames(names, 0.1f)));
    breaking = true;
}

void Board::removeNewMoai() {
    if (image)
        image->stopAllActions();
    removeImage();
    if (sprite)
        sprite->stopAllActions();
    breaking = false;
    animationSeen = false;
    createSpriteWithHP(typeMoai);
}

void Board::removeImage() {
    if (!image)
        return;
    if (image->getParent())
        image->removeFromParent(true);
    else
        image->cleanup();
    image = nullptr;
}
