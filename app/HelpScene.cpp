/*
 * Builds a static page from a background, a picture centred on it and a localised back button,
 * whose press asks the navigator for the title. The constructor works downwards: each position is
 * taken from the node placed before it, so the order of building matters.
 */
#include "app/HelpScene.hpp"

#include <string>

#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "screen/Game.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"

namespace {

AdvertisementManager* hubAdManager() {
    const Game* hub = Game::getInstance();
    return hub ? hub->adManager.get() : nullptr;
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
    // Half the height as centre puts the lower edge at y = 0.
    bg->setPosition(cx, bg->getContentSize().height * 0.5f);
    addChild(bg, Util::LAYER_UI);
    background = bg.get();

    const bool japanese = Util::isApplicationJapanese();
    const std::string normal = Util::localizedImage("5_help/btn_back_off.png", japanese);
    const std::string pressed = Util::localizedImage("5_help/btn_back_on.png", japanese);

    auto picture = engine::Sprite::create("5_help/obj_help.png");
    picture->setPosition(background->getPosition());
    addChild(picture, Util::LAYER_UI);
    helpPicture = picture.get();

    auto back = engine::MenuItemImage::create(
        normal, pressed, [this](engine::MenuItem* item) { btnCallBack(item); });
    // The button's top edge touches the picture's bottom edge: a picture centred at 600 and 400
    // high, with a button 80 high, gives 600 - 200 - 40 = 360.
    back->setPosition(cx, helpPicture->getPositionY() -
                              helpPicture->getContentSize().height * 0.5f -
                              back->getContentSize().height * 0.5f);
    backItem = back.get();

    auto menu = engine::Menu::create({back});
    menu->setPosition(0, 0);
    addChild(menu, Util::LAYER_UI);
    setTouchEnabled(true);
}

// Any sender other than the back button is ignored.
void HelpScene::btnCallBack(engine::MenuItem* item) {
    if (item != backItem)
        return;
    ScreenNavigator::show(ScreenNavigator::Screen::Title);
}
