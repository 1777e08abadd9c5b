/*
 * Lays out the help screen and goes back to the title when its button is pressed. The constructor
 * works downwards from the picture to the button, each place taken from the one before, and reads
 * Util's centre point, so Util::init() must have run first.
 */
#include "shell/HelpScene.hpp"

#include "engine/Director.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "engine/TransitionFade.hpp"
#include "online/CommonFunction.hpp"
#include "shell/AppMain.hpp"
#include "shell/Game.hpp"
#include "shell/TitleScene.hpp"
#include "shell/Util.hpp"

namespace {

// Null when there is no application or no game yet, so the layer can still be built; the pointer
// is borrowed from the game.
AdvertisementManager* hubAdManager() {
    const AppMain* app = AppMain::getInstance();
    return app && app->game ? app->game->adManager.get() : nullptr;
}

} // namespace

engine::RefPtr<engine::Scene> HelpScene::createScene() {
    auto scene = engine::Scene::create();
    scene->addChild(engine::makeRef<HelpScene>());
    return scene;
}

HelpScene::HelpScene() {
    const float cx = Util::POINT_CENTER.x;
    adManager = hubAdManager();

    auto bg = engine::Sprite::create("5_help/bg_help.png");
    bg->setPosition(cx, bg->getContentSize().height * 0.5f);
    addChild(bg, Util::LAYER_UI);
    background = bg.get();

    // Exactly "ja": the host reports display names too, which must not match.
    const bool japanese = CommonFunction::getInstance()->getApplicationLanguage() == "ja";
    const char* normal = japanese ? "5_help/btn_back_off.png" : "5_help/btn_back_off_en.png";
    const char* pressed = japanese ? "5_help/btn_back_on.png" : "5_help/btn_back_on_en.png";

    auto picture = engine::Sprite::create("5_help/obj_help.png");
    picture->setPosition(background->getPosition());
    addChild(picture, Util::LAYER_UI);
    helpPicture = picture.get();

    auto back = engine::MenuItemImage::create(
        normal, pressed, [this](engine::MenuItem* item) { btnCallBack(item); });
    // The button hangs directly under the picture: half of each height is taken off the picture's
    // centre. A picture centred at 480 and 600 high with a button 80 high gives 480 - 300 - 40 =
    // 140.
    back->setPosition(cx, helpPicture->getPositionY() -
                              helpPicture->getContentSize().height * 0.5f -
                              back->getContentSize().height * 0.5f);
    backItem = back.get();

    auto menu = engine::Menu::create({back});
    // At the origin, so that the button's position, worked out in the layer's coordinates, holds
    // inside the menu too.
    menu->setPosition(0, 0);
    addChild(menu, Util::LAYER_UI);
    setTouchEnabled(true);
}

void HelpScene::btnCallBack(engine::MenuItem* item) {
    if (item != backItem)
        return;
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(0.3f, TitleScene::createScene()));
}
