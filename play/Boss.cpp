/*
 * Swaps the boss's sprite and animation for each state and signals when an ending has had its
 * time. The show methods build a cached animation, replace the sprite and set the state; update()
 * watches only the chain state and returns it to normal. Endings run a timer on the layer, which
 * raises a flag for the game scene.
 */
#include "play/Boss.hpp"

#include "engine/Actions.hpp"
#include "engine/Animation.hpp"
#include "engine/Log.hpp"
#include "engine/Sprite.hpp"
#include "play/FrameRun.hpp"

namespace {

constexpr float kFrameDelay = 0.1f;
constexpr float kEndingPace = 2.0f;

// Frame names 1 … 9 use the two-digit pattern ("boss_chain_01.png"), 10 and
// above the plain one ("boss_chain_10.png").
engine::RefPtr<engine::Animation> makeAnimation(const char* name, int frames) {
    return FrameRun(name, 1, frames, kFrameDelay).animation();
}

} // namespace

engine::RefPtr<Boss> Boss::create() {
    return engine::makeRef<Boss>();
}

void Boss::setPos(float x, float y) {
    m_pos = {x, y};
}

void Boss::setUpBoss(engine::Layer* /*layer*/) {
    showNormalAnimation();
    scheduleUpdate();
}

// The animation must hold at least one frame, since front() is undefined on an empty list. The new
// sprite has no actions yet; the caller starts them.
engine::RefPtr<engine::Sprite>
Boss::replaceSprite(const engine::RefPtr<engine::Animation>& animation) {
    removeAllChildren();
    auto sprite = engine::Sprite::createWithSpriteFrame(animation->getFrames().front());
    sprite->setPosition(m_pos);
    addChild(sprite);
    return sprite;
}

// The timer runs on the layer, not the sprite, so a later sprite replacement does not cancel it.
void Boss::runAfterTwoSeconds(void (Boss::*callback)()) {
    // The action dies with this layer, so the bare pointer cannot outlive it.
    runAction(engine::Sequence::create(
        {engine::DelayTime::create(kEndingPace),
         engine::CallFunc::create([this, callback] { (this->*callback)(); })}));
}

void Boss::showNormalAnimation() {
    engine::Log::line("boss show normal");
    const auto animation = makeAnimation("boss_normal", 4);
    replaceSprite(animation)->runAction(
        engine::RepeatForever::create(engine::Animate::create(animation)));
    m_state = State::Normal;
}

// Plays once: 21 frames at 0.1 s last 2.1 s, after which update() finds no running action.
void Boss::showChainAnimation() {
    engine::Log::line("boss show chain");
    const auto animation = makeAnimation("boss_chain", 21);
    replaceSprite(animation)->runAction(engine::Animate::create(animation));
    m_state = State::Chain;
}

void Boss::showGameOverAnimation() {
    engine::Log::line("boss show gameover");
    const auto animation = makeAnimation("boss_gameover", 4);
    replaceSprite(animation)->runAction(
        engine::RepeatForever::create(engine::Animate::create(animation)));
    runAfterTwoSeconds(&Boss::setGameOverEnd);
    m_state = State::GameOver;
}

void Boss::showClearAnimation() {
    engine::Log::line("boss show clear");
    const auto animation = makeAnimation("boss_clear", 13);
    const auto sprite = replaceSprite(animation);
    // 13 frames take 1.3 s and the scaling 0.7 s, ending at 2.0 s, just when clearEnd is due. The
    // parallel fade ends earlier, at 1.7 s.
    sprite->runAction(engine::Sequence::create(
        {engine::Animate::create(animation), engine::ScaleTo::create(0.7f, 0.2f)}));
    sprite->runAction(engine::Sequence::create(
        {engine::DelayTime::create(1.2f), engine::FadeTo::create(0.5f, 20)}));
    runAfterTwoSeconds(&Boss::setClearEnd);
    m_state = State::Clear;
}

void Boss::setClearEnd() {
    engine::Log::line("isclear");
    clearEnd = true;
}

void Boss::setGameOverEnd() {
    engine::Log::line("isgameover");
    gameOverEnd = true;
}

engine::Sprite* Boss::getSprite() const {
    if (getChildren().empty())
        return nullptr;
    // The cast holds because replaceSprite adds only sprites.
    return static_cast<engine::Sprite*>(getChildren().front().get());
}

void Boss::update(float /*dt*/) {
    if (m_state != State::Chain)
        return;
    // Checked over all children first: going back to normal replaces them.
    bool attackEnded = false;
    for (const auto& child : getChildren())
        attackEnded = attackEnded || child->getNumberOfRunningActions() == 0;
    // With no children the flag stays false and the chain state remains.
    if (attackEnded)
        showNormalAnimation();
}
