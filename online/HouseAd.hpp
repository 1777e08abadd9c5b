#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"

namespace engine {
class HttpResponse;
class Layer;
class Menu;
class MenuItemImage;
} // namespace engine

class BannerRotation;
class WebViewIcons;

// The house ad: one full-screen picture of another application, downloaded
// once and kept as a file (the next run finds it by its link and address),
// shown over the screen at most once every N minutes (the last showing is
// saved, so the wait spans runs) until the player clicks it or closes it.
// While it is up the banner rotation waits and the host's web-view icons
// are hidden.
//
// Lifetime: the banners and web-view icons it is given outlive it. A
// download that finishes after it is gone does nothing; its menu leaves the
// screen with it.
class HouseAd {
public:
    HouseAd(BannerRotation& banners, WebViewIcons& webViewIcons);
    ~HouseAd();
    HouseAd(const HouseAd&) = delete;
    HouseAd& operator=(const HouseAd&) = delete;

    void setEnabled(bool flag);
    // `linkUrl` is opened by a click, with "http://" before it.
    void configure(const std::string& imageUrl, const std::string& linkUrl, int frequency);
    // Shows the ad on `layer` when it is allowed and its interval has passed.
    void tick(engine::Layer* layer);

    // The menu is visible on a screen layer.
    [[nodiscard]] bool isOnScreen() const;
    [[nodiscard]] engine::Menu* menu() const { return m_menu.get(); }
    [[nodiscard]] engine::MenuItemImage* item() const { return m_item.get(); }
    [[nodiscard]] const std::string& link() const { return m_link; }
    [[nodiscard]] int frequency() const { return m_frequency; }
    [[nodiscard]] bool isDownloading() const { return m_downloading; }
    // Counts the calls and events that change what a tick does.
    [[nodiscard]] std::uint64_t changes() const { return m_changes; }

private:
    // Completions check it, so a download outliving the ad does nothing.
    using AliveToken = std::shared_ptr<HouseAd*>;

    [[nodiscard]] bool isOnFile(const std::string& imageUrl, const std::string& linkUrl) const;
    void download(const std::string& imageUrl);
    void onDownloaded(const engine::HttpResponse& response);
    // checkedSize: the size the download's check found, so that the file
    // just written is not decoded again on the main thread.
    void load(std::optional<engine::Size> checkedSize = std::nullopt);
    void show(engine::Layer* layer, std::int32_t now);
    void clicked();
    void closeClicked();
    void hide();

    BannerRotation& m_banners;
    WebViewIcons& m_webViewIcons;
    engine::RefPtr<engine::Menu> m_menu;
    engine::RefPtr<engine::MenuItemImage> m_item;
    std::string m_link;
    int m_frequency = 60;
    bool m_enabled = false;
    bool m_downloading = false;
    std::uint64_t m_changes = 0;
    AliveToken m_alive;
};
