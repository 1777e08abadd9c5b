/*
 * Keeps one tile's picture in step with its type: the picture is a child of the tile's sprite and
 * is replaced whole at each change. For moai tiles playMoaiBreaking() puts a frame animation in
 * its place, and removeNewMoai() ends a pre-moai's by making the tile a moai.
 */
#include "play/Board.hpp"

#include "engine/Animate.hpp"
#include "engine/Animation.hpp"
#include "play/FrameRun.hpp"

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

} // namespace

Board::Board() = default;

Board::~Board() = default;

void Board::createSpriteWithHP(int t) {
    noteChange();
    // The type changes even when there is no sprite to carry a picture.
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
    noteChange();
    hp = newHp;
}

void Board::changeSpriteWithHp(int newHp) {
    removeImage();
    // Hit points 0 to 2 double as the types clean, half-dirty and dirty; other values leave the
    // tile without a picture and its type as it was.
    if (newHp >= 0 && newHp <= 2)
        createSpriteWithHP(newHp);
}

void Board::playMoaiBreaking() {
    noteChange();
    removeImage();
    if (!sprite)
        return;
    sprite->stopAllActions();
    static const FrameRun moaiBreaking("obj_bubble_moai", 1, 11, 0.1f);
    static const FrameRun moaiMaking("obj_make_moai", 1, 9, 0.1f);
    const FrameRun& run = type == typeMoai ? moaiBreaking : moaiMaking;
    const auto animation = run.animation();
    image = engine::Sprite::createWithSpriteFrame(run.shownFirstFrame(*animation));
    sprite->addChild(image);
    image->runAction(engine::Animate::create(animation));
    breaking = true;
    ++s_wakeCount;
}

void Board::removeNewMoai() {
    noteChange();
    if (image)
        image->stopAllActions();
    removeImage();
    if (sprite)
        sprite->stopAllActions();
    breaking = false;
    animationSeen = false;
    // This also sets the type, so a later playMoaiBreaking() picks the breaking frames instead of
    // the making ones.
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
