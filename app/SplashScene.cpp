/*
 * Shows one centred picture and, through a delay and callback run as a single action sequence,
 * asks the navigator for the title.
 */
#include "app/SplashScene.hpp"

#include "engine/CallFunc.hpp"
#include "engine/DelayTime.hpp"
#include "engine/Sequence.hpp"
#include "engine/Sprite.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"

engine::RefPtr<engine::Scene> SplashScene::createScene() {
    auto scene = engine::Scene::create();
    scene->addChild(engine::makeRef<SplashScene>());
    return scene;
}

SplashScene::SplashScene() {
    auto picture = engine::Sprite::create("splash.png");
    picture->setPosition(Util::POINT_CENTER);
    addChild(picture, 0);

    // The action dies with the layer, so the bare `this` cannot outlive it.
    runAction(engine::Sequence::create({engine::DelayTime::create(kShowSeconds),
                                        engine::CallFunc::create([this] { gotoMain(); })}));
}

// The title's factory must be registered by then; AppMain does so before it runs the first scene.
void SplashScene::gotoMain() {
    ScreenNavigator::show(ScreenNavigator::Screen::Title);
}
