#include "online/AdImages.hpp"

#include <system_error>

#include "engine/FileSystem.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HttpClient.hpp"
#include "engine/HttpResponse.hpp"
#include "engine/Image.hpp"
#include "engine/Log.hpp"
#include "engine/Menu.hpp"

namespace {

// Writes a downloaded image next to its place and renames it there, so a cut
// transfer or a full disk never leaves a half file under the real name. The
// bytes are synced before the rename and the rename is made durable before
// this returns, since a flag saved afterwards says the picture is there.
// The body was checked on the HTTP worker thread; one that is no whole
// picture is never written.
std::optional<engine::Size> storeDownloadedImage(const engine::HttpResponse& response,
                                                 const std::string& path) {
    const engine::Image::Inspection refusedUnchecked{std::nullopt, "not checked"};
    const engine::Image::Inspection& check = response.image ? *response.image : refusedUnchecked;
    if (!check.isDecodable()) {
        engine::Log::print("ad image %s is not a decodable image (%zu bytes): %s; dropped",
                           response.tag.c_str(), response.body.size(), check.refusal.c_str());
        return std::nullopt;
    }
    if (engine::FileUtils::getInstance()->getWritablePath().empty()) {
        engine::Log::print("ad image %s not kept: no writable folder", response.tag.c_str());
        return std::nullopt;
    }
    engine::FileSystem& files = engine::FileSystem::get();
    const std::string partial = path + ".download";
    if (const std::error_code error = files.writeSynced(partial, response.body)) {
        engine::Log::print("cannot write ad image %s (%s); dropped", partial.c_str(),
                           error.message().c_str());
        (void)files.remove(partial);
        return std::nullopt;
    }
    if (const std::error_code error = files.rename(partial, path)) {
        engine::Log::print("cannot move ad image to %s (%s); dropped", path.c_str(),
                           error.message().c_str());
        (void)files.remove(partial);
        return std::nullopt;
    }
    if (const std::error_code error = files.syncDirectoryOf(path)) {
        engine::Log::print("cannot make ad image %s last (%s); dropped", path.c_str(),
                           error.message().c_str());
        return std::nullopt;
    }
    return check.size;
}

} // namespace

std::string AdImages::address(const std::string& imageUrl) {
    return imageUrl.find(".png") == std::string::npos ? imageUrl + "-hd.png" : imageUrl;
}

void AdImages::request(const std::string& imageUrl, std::string tag, Completion done) {
    engine::HttpRequest request;
    request.type = engine::HttpRequest::Type::Get;
    request.url = address(imageUrl);
    request.tag = std::move(tag);
    request.expectsImage = true;
    request.callback = std::move(done);
    engine::HttpClient::getInstance()->send(std::move(request));
}

std::optional<engine::Size> AdImages::keep(const engine::HttpResponse& response,
                                           const std::string& path) {
    if (!response.succeeded) {
        engine::Log::print("response failed");
        engine::Log::print("error buffer: %s", response.errorText.c_str());
        return std::nullopt;
    }
    return storeDownloadedImage(response, path);
}

float AdImages::widthOf(const std::string& path, std::optional<engine::Size> checked) {
    if (!checked) {
        checked = engine::Image::sizeOfFile(path);
    }
    return checked ? checked->width : 0.0f;
}

void AdImages::detach(engine::Menu* menu) {
    if (menu == nullptr) {
        return;
    }
    menu->removeAllChildren(true);
    menu->removeFromParent(true);
}
