#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/Geometry.hpp"

namespace engine {
class HttpResponse;
class Menu;
} // namespace engine

// What the house ad and the icon ads share about their pictures: where one
// is requested, how a download is kept as a file, how wide a kept file is
// shown, and how their menus leave the screen.
class AdImages {
public:
    using Completion = std::function<void(const engine::HttpResponse&)>;

    // Ad images are named without their resolution suffix unless they say
    // ".png".
    [[nodiscard]] static std::string address(const std::string& imageUrl);
    // Asks for the picture at `imageUrl` (by the rule above), checked as an
    // image on the HTTP worker thread.
    static void request(const std::string& imageUrl, std::string tag, Completion done);
    // Puts a finished download at `path`: the picture's size, or nullopt
    // (logged) when the transfer failed, the body is no whole picture or it
    // cannot be written.
    [[nodiscard]] static std::optional<engine::Size> keep(const engine::HttpResponse& response,
                                                          const std::string& path);
    // Width of an image file as the sprite will show it; 0 when unreadable.
    // A file just written from a checked body is not decoded again for it.
    [[nodiscard]] static float widthOf(const std::string& path,
                                       std::optional<engine::Size> checked);
    // Removes the menu's items and the menu itself from the screen.
    static void detach(engine::Menu* menu);
};
