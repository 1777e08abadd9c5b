#include "online/HouseAd.hpp"

#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Layer.hpp"
#include "engine/Log.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "online/AdClock.hpp"
#include "online/AdImages.hpp"
#include "online/BannerRotation.hpp"
#include "online/CommonFunction.hpp"
#include "online/WebViewIcons.hpp"

namespace {

constexpr const char* kFile = "houseads.png";
constexpr const char* kLinkKey = "HOUSE_ADS_LINK";
constexpr const char* kImageLinkKey = "HOUSE_ADS_IMAGE_LINK";
constexpr const char* kFreqKey = "HOUSE_ADS_FREQ";
constexpr const char* kDownloadFlagKey = "HOUSE_ADS_DOWNLOAD_FLAG";
constexpr const char* kLastTimeKey = "HOUSE_ADS_LAST_TIME";

constexpr float kWidth = 520.0f;
constexpr int kMenuZ = 10001;
constexpr int kCloseButtonZ = 10;

// A value of the service's as it is kept in the store: one that carries the
// credential (a link that echoes it) is kept with the credential masked, as
// the log would show it, so the store never holds the secret.
std::string storedText(std::string text) {
    engine::Log::maskSecrets(text);
    return text;
}

std::string filePath() {
    return engine::FileUtils::getInstance()->getWritablePath() + kFile;
}

engine::Vec2 visibleCentre() {
    const engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size size = director->getVisibleSize();
    return {origin.x + size.width * 0.5f, origin.y + size.height * 0.5f};
}

} // namespace

HouseAd::HouseAd(BannerRotation& banners, WebViewIcons& webViewIcons)
    : m_banners(banners), m_webViewIcons(webViewIcons), m_alive(std::make_shared<HouseAd*>(this)) {}

HouseAd::~HouseAd() {
    AdImages::detach(m_menu.get());
}

void HouseAd::setEnabled(bool flag) {
    ++m_changes;
    m_enabled = flag;
}

void HouseAd::configure(const std::string& imageUrl, const std::string& linkUrl, int frequency) {
    ++m_changes;
    m_frequency = frequency;
    m_link = linkUrl;
    if (isOnFile(imageUrl, linkUrl)) {
        if (!m_item) {
            load();
        }
        return;
    }
    if (!m_downloading) {
        download(imageUrl);
    }
    auto* store = engine::KeyValueStore::getInstance();
    store->setStringForKey(kLinkKey, storedText(linkUrl));
    store->setStringForKey(kImageLinkKey, storedText(imageUrl));
    store->setIntegerForKey(kFreqKey, frequency);
    store->setBoolForKey(kDownloadFlagKey, false);
    store->flush();
}

bool HouseAd::isOnFile(const std::string& imageUrl, const std::string& linkUrl) const {
    const auto* store = engine::KeyValueStore::getInstance();
    return store->getBoolForKey(kDownloadFlagKey, false) &&
           store->getStringForKey(kLinkKey, "") == storedText(linkUrl) &&
           store->getStringForKey(kImageLinkKey, "") == storedText(imageUrl);
}

void HouseAd::download(const std::string& imageUrl) {
    AdImages::request(imageUrl, "HOUSEADS",
                      [alive = std::weak_ptr(m_alive)](const engine::HttpResponse& response) {
                          if (const auto self = alive.lock()) {
                              (*self)->onDownloaded(response);
                          }
                      });
    m_downloading = true;
}

void HouseAd::onDownloaded(const engine::HttpResponse& response) {
    // On any failure m_downloading stays set: no second try in this run.
    const std::optional<engine::Size> size = AdImages::keep(response, filePath());
    if (!size) {
        return;
    }
    auto* store = engine::KeyValueStore::getInstance();
    store->setBoolForKey(kDownloadFlagKey, true);
    store->flush();
    m_downloading = false;
    load(size);
    engine::Log::print("write house ads file success");
}

void HouseAd::load(std::optional<engine::Size> checkedSize) {
    ++m_changes;
    const engine::Vec2 c = visibleCentre();
    const std::string path = filePath();
    if (!engine::FileUtils::getInstance()->isFileExist(path)) {
        engine::Log::print("file not exist,%s", path.c_str());
        return;
    }
    // A file left by an older run may be anything; it is never shown unless
    // it reads as an image with a width to scale by.
    if (AdImages::widthOf(path, checkedSize) <= 0.0f) {
        engine::Log::print("house ads file %s is not an image; not shown", path.c_str());
        return;
    }
    auto item = engine::MenuItemImage::create(path, path,
                                              [this](engine::MenuItem* /*sender*/) { clicked(); });
    const engine::Size adSize = item->getContentSize();
    if (adSize.width <= 0.0f) {
        engine::Log::print("house ads image %s has no width; not shown", path.c_str());
        return;
    }
    if (!m_menu) {
        m_menu = engine::Menu::create();
        m_menu->setPosition(0, 0);
    }
    m_menu->removeAllChildren(true);

    // Spreads over the whole screen, so that a picture of one unit covers
    // it; disabled, it answers no touch.
    auto backdrop = engine::MenuItemImage::create("HouseAds/none.png", "HouseAds/none.png",
                                                  [](engine::MenuItem* /*sender*/) {});
    backdrop->setPosition(c);
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    backdrop->setScale(visible.width * 2.0f, visible.height * 2.0f);
    backdrop->setEnabled(false);

    m_item = item;
    m_item->setPosition(c);
    const float scale = kWidth / adSize.width;
    m_item->setScale(scale);

    auto close =
        engine::MenuItemImage::create("HouseAds/btn_close_off.png", "HouseAds/btn_close_on.png",
                                      [this](engine::MenuItem* /*sender*/) { closeClicked(); });
    close->setPosition(adSize.width * scale * 0.5f + c.x + 5.0f,
                       adSize.height * scale * 0.5f + c.y + 5.0f);

    m_menu->addItem(backdrop);
    m_menu->addItem(m_item);
    m_menu->addItem(close, kCloseButtonZ);
    engine::Log::print("loading house ads:%s", path.c_str());
    m_menu->setVisible(false);
}

void HouseAd::tick(engine::Layer* layer) {
    if (!m_enabled || !m_item || !m_menu || isOnScreen() || layer == nullptr) {
        return;
    }
    const std::int32_t now = AdClock::now();
    const std::int32_t last =
        engine::KeyValueStore::getInstance()->getIntegerForKey(kLastTimeKey, 0);
    if (!AdClock::intervalPassed(now, last, m_frequency)) {
        return;
    }
    show(layer, now);
}

// The ad covers the screen: the banner comes back with a fresh draw at the
// first tick after it is closed, the web-view icons when it is hidden.
void HouseAd::show(engine::Layer* layer, std::int32_t now) {
    if (m_menu->getParent() != nullptr) {
        m_menu->removeFromParent(true);
    }
    layer->addChild(m_menu, kMenuZ);
    m_menu->setVisible(true);
    m_banners.restart();
    CommonFunction::getInstance()->hideWebViewIcon();
    engine::KeyValueStore::getInstance()->setIntegerForKey(kLastTimeKey, now);
}

// An ad whose screen went away while it was up (its layer died with the
// scene) is no longer on screen: it neither blocks its next showing nor
// holds the banners back for the rest of the run.
bool HouseAd::isOnScreen() const {
    return m_menu && m_menu->isVisible() && m_menu->getParent() != nullptr;
}

void HouseAd::clicked() {
    ++m_changes;
    CommonFunction::getInstance()->OpenURL(("http://" + m_link).c_str(), false);
    hide();
}

void HouseAd::closeClicked() {
    ++m_changes;
    hide();
    engine::Log::print("house ads closed");
}

// The host's web-view icons are told their switch again, so they come back
// when it is on.
void HouseAd::hide() {
    m_menu->setVisible(false);
    m_webViewIcons.setEnabled(m_webViewIcons.enabled());
}
