/*
 * Draws one stage's node: a marker and number in the colours of its status, stars if cleared, and
 * a hidden pin with its speech bubble. setUpStage adds the children and is meant to run once per
 * node; showPin can then reveal the pin.
 */
#include "progress/Stage.hpp"

#include <cstdlib>
#include <string>

#include "engine/LabelAtlas.hpp"
#include "engine/Sprite.hpp"
#include "progress/ResultScreen.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"

namespace {

struct StatusLook {
    const char* marker;
    const char* atlas;
};

// Any status other than Open or Cleared gets the dark look.
StatusLook lookFor(int status) {
    switch (status) {
    case Open:
        return {"stage_now.png", "2.select/number_stage_pink.png"};
    case Cleared:
        return {"stage_clear.png", "2.select/number_stage_blue.png"};
    default:
        return {"stage_dark.png", "2.select/number_stage_dark.png"};
    }
}

} // namespace

engine::RefPtr<Stage> Stage::create() {
    return engine::makeRef<Stage>();
}

Stage::Stage() = default;
Stage::~Stage() = default;

// ':' follows '9' in ASCII, so it is the tenth cell of an atlas starting at '1' and serves as the
// zero: 7 gives ":7", 20 gives "2:", 13 stays "13". This covers 1 to 99.
std::string Stage::labelText(int stageNumber) {
    if (stageNumber >= 1 && stageNumber <= 9)
        return ":" + std::to_string(stageNumber);
    if (stageNumber % 10 == 0)
        return std::to_string(stageNumber / 10) + ":";
    return std::to_string(stageNumber);
}

void Stage::setUpStage(int stageNumber, int status) {
    m_stageNumber = stageNumber;
    m_status = status;

    // lrand48 is never negative, so k runs from 1 to 10; pin and bubble share it to stay a
    // matching pair.
    const int k = static_cast<int>(lrand48() % 10) + 1;
    m_pin = engine::Sprite::createWithSpriteFrameName(Util::numberedFrame("obj_pin_", k));
    m_pin->setPosition(0, 95);
    m_pin->setVisible(false);
    addChild(m_pin);

    const float bubbleY = k == 1 ? 160.0f : (k == 10 ? 170.0f : 145.0f);
    m_bubble = engine::Sprite::createWithSpriteFrameName(Util::numberedFrame("obj_serif_", k));
    m_bubble->setPosition(40, bubbleY);
    m_bubble->setVisible(false);
    addChild(m_bubble);

    const StatusLook look = lookFor(status);
    m_marker = engine::Sprite::createWithSpriteFrameName(look.marker);
    m_marker->setPosition(0, 0);
    addChild(m_marker);

    if (status == Cleared) {
        const int stars = ResultScreen::storedStars(stageNumber);
        // Zero stars adds no sprite and leaves m_star unset.
        if (stars > 0) {
            m_star = engine::Sprite::createWithSpriteFrameName(
                Util::numberedFrame("stage_star_", stars));
            m_star->setPosition(0, 45);
            addChild(m_star);
        }
    }

    m_number = engine::LabelAtlas::create(labelText(stageNumber), look.atlas, 40, 48, '1');
    m_number->setAnchorPoint({0.5f, 0.5f});
    m_number->setPosition(0, 0);
    addChild(m_number);

    // The marker alone sets the node's size; pin, bubble and star do not enlarge it.
    setContentSize(m_marker->getContentSize());
}

// Does nothing before setUpStage has made the sprites.
void Stage::showPin() {
    if (m_pin)
        m_pin->setVisible(true);
    if (m_bubble)
        m_bubble->setVisible(true);
}
