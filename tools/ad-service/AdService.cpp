/*
 * Runs a small web server on the loopback address that answers logins with a configured reply and
 * serves the images this reply names. start() binds first and then listens on m_thread. The reply,
 * status, delay and request records are shared between the handlers and the caller's setters and
 * getters under m_mutex; a handler copies what it needs under the lock and reads files or sends
 * its answer after releasing it. stop() wakes held logins before it joins the thread.
 */
#include "tools/ad-service/AdService.hpp"

#include <fstream>
#include <optional>
#include <sstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace adservice {

namespace {

// bits is the number of bits waiting in value minus 6, so a character comes out while it is not
// negative. For "Ma", 77 >> 2 gives 19, T, and leaves 2 bits; adding 97 makes 19809, and 19809 >>
// 4 gives W, leaving 4 bits. The tail fills these up with zeros to 4, E, and one = completes the
// group: TWE=.
std::string base64(const std::string& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = -6;
    for (const unsigned char c : bytes) {
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out += alphabet[(value >> bits) & 63];
            bits -= 6;
        }
    }
    if (bits > -6) {
        out += alphabet[((value << 8) >> (bits + 8)) & 63];
    }
    while (out.size() % 4 != 0) {
        out += '=';
    }
    return out;
}

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guess was right.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// The path part of an absolute http address; empty for anything else.
std::string pathOf(const std::string& url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return "";
    }
    const auto pathStart = url.find('/', schemeEnd + 3);
    if (pathStart == std::string::npos) {
        return "";
    }
    return url.substr(pathStart, url.find_first_of("?#", pathStart) - pathStart);
}

// The address the game requests for a configured image address.
std::string requestedAddress(const std::string& imageUrl) {
    return imageUrl.find(".png") == std::string::npos ? imageUrl + "-hd.png" : imageUrl;
}

// "IMG_URL" or "IMG<n>_URL".
bool isImageMember(const std::string& name) {
    const std::string prefix = "IMG";
    const std::string suffix = "_URL";
    // The length test keeps the subtraction below from wrapping and the two parts from
    // overlapping. IMG_URL passes with nothing between them, IMG12_URL with two digits; IMGA_URL
    // fails.
    if (name.size() < prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

// Objects are searched at any depth, arrays are not entered, and text that failed to parse adds
// nothing.
void collectImages(const nlohmann::json& node, std::map<std::string, std::string>& images) {
    if (!node.is_object()) {
        return;
    }
    for (const auto& [name, value] : node.items()) {
        if (value.is_object()) {
            collectImages(value, images);
            continue;
        }
        if (!value.is_string() || !isImageMember(name)) {
            continue;
        }
        const std::string path = pathOf(requestedAddress(value.get<std::string>()));
        // For an empty path rfind returns npos, and npos + 1 wraps to 0, so file is empty too and
        // the entry is dropped. An address ending in /img/ad gives path /img/ad-hd.png and file
        // ad-hd.png.
        const std::string file = path.substr(path.rfind('/') + 1);
        if (!file.empty() && file != "." && file != "..") {
            images[path] = file;
        }
    }
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

AdService::AdService(std::string credential, std::string imagesDir)
    : m_credential(std::move(credential)), m_imagesDir(std::move(imagesDir)),
      m_server(std::make_unique<httplib::Server>()) {
    route();
}

AdService::AdService(std::string credential, std::string imagesDir, const Tls& tls)
    : m_credential(std::move(credential)), m_imagesDir(std::move(imagesDir)),
      m_server(
          std::make_unique<httplib::SSLServer>(tls.certificateFile.c_str(), tls.keyFile.c_str())),
      m_tls(true) {
    route();
}

bool AdService::isValid() const {
    return m_server->is_valid();
}

void AdService::route() {
    // The library's own options set SO_REUSEPORT, with which a second service
    // binds a port already served and the two share its logins unnoticed.
    // SO_REUSEADDR alone still allows a quick restart over TIME_WAIT.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server->Post(kLoginPath,
                   [this](const httplib::Request& request, httplib::Response& response) {
                       handleLogin(request, response);
                   });
    m_server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        handleGet(request, response);
    });
}

AdService::~AdService() {
    stop();
}

int AdService::start(int port) {
    // A call while already serving returns the bound port, whatever port it asks for.
    if (m_thread.joinable()) {
        return m_port;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = false;
    }
    if (port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
    } else {
        m_port = m_server->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (m_port < 0) {
        return -1;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits up to about two seconds for the server to run, so that a caller can normally connect
    // as soon as this returns.
    for (int i = 0; i < 2000 && !m_server->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_port;
}

void AdService::stop() {
    {
        // The flag is set under the mutex so that a login about to wait cannot miss it. The notify
        // comes before the join, which would otherwise last as long as the held replies.
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string AdService::baseUrl() const {
    return (m_tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
}

bool AdService::setReply(const std::string& json) {
    // With exceptions off, broken text parses to a discarded value, which is no object. The text
    // itself is stored, so ${SERVICE} stays in it until replyText() fills it in.
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_object()) {
        return false;
    }
    const std::lock_guard lock(m_mutex);
    m_reply = json;
    return true;
}

void AdService::setReplyText(const std::string& text) {
    const std::lock_guard lock(m_mutex);
    m_reply = text;
}

bool AdService::loadReplyFile(const std::string& path) {
    const std::optional<std::string> text = readFile(path);
    return text && setReply(*text);
}

void AdService::setLoginStatus(int status) {
    const std::lock_guard lock(m_mutex);
    m_loginStatus = status;
}

void AdService::setLoginDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(m_mutex);
    m_delay = delay;
}

std::vector<AdService::Login> AdService::logins() const {
    const std::lock_guard lock(m_mutex);
    return m_logins;
}

std::vector<std::string> AdService::imageRequests() const {
    const std::lock_guard lock(m_mutex);
    return m_imageRequests;
}

// Call with m_mutex held: it reads m_reply and does not lock, as the mutex is not recursive and
// both handlers already own it.
std::string AdService::replyText() const {
    std::string text = m_reply;
    const std::string placeholder = "${SERVICE}";
    const std::string base = baseUrl();
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + base.size())) {
        text.replace(at, placeholder.size(), base);
    }
    return text;
}

void AdService::waitDelay() {
    std::unique_lock lock(m_mutex);
    // Waiting releases m_mutex, so setters and other requests go on meanwhile. The predicate
    // absorbs spurious wakeups and ends the wait at once if the service has already stopped.
    m_stopping.wait_for(lock, m_delay, [this] { return m_stopped; });
}

void AdService::handleLogin(const httplib::Request& request, httplib::Response& response) {
    const bool authorized =
        sameText(request.get_header_value("Authorization"), "Basic " + base64(m_credential)) &&
        !m_credential.empty();
    std::string reply;
    int status = 0;
    {
        // Refused logins are recorded too. Reply and status are copied here, so a change made
        // during the delay does not touch this login; the block must end before waitDelay(), which
        // locks the same mutex.
        const std::lock_guard lock(m_mutex);
        m_logins.push_back({request.body, authorized});
        reply = replyText();
        status = m_loginStatus;
    }
    if (!authorized) {
        response.status = 401;
        response.set_header("WWW-Authenticate", "Basic realm=\"trivo\"");
        return;
    }
    waitDelay();
    if (status != 0) {
        response.status = status;
        return;
    }
    response.set_content(reply, "application/json");
}

// The image table is rebuilt from the current reply for each request, so a new reply counts from
// the next GET, and one that is not JSON leaves every path at 404. The request path serves only as
// a key; the file name comes from the reply.
void AdService::handleGet(const httplib::Request& request, httplib::Response& response) {
    std::map<std::string, std::string> images;
    {
        const std::lock_guard lock(m_mutex);
        m_imageRequests.push_back(request.path);
        collectImages(nlohmann::json::parse(replyText(), nullptr, false), images);
    }
    const auto found = images.find(request.path);
    if (found == images.end()) {
        response.status = 404;
        return;
    }
    const std::optional<std::string> bytes = readFile(m_imagesDir + "/" + found->second);
    if (!bytes) {
        response.status = 404;
        return;
    }
    response.set_content(*bytes, "image/png");
}

} // namespace adservice
