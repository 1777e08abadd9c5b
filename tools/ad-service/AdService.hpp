#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace adservice {

// A stand-in for the maker's login service, for development and tests. It
// listens on 127.0.0.1 only, answers POST /trivo/post/post_android.php with
// the configured JSON reply when the request carries the expected Basic
// credential (401 otherwise), and serves by GET the ad images that the reply
// names, from one folder (by file name; nothing else of the folder is served).
// In the reply text "${SERVICE}" stands for the service's own base address,
// so a reply file can name images on it before the port is known.
class AdService {
public:
    static constexpr const char* kLoginPath = "/trivo/post/post_android.php";

    struct Login {
        std::string body;
        bool authorized = false;
    };

    // A certificate (PEM, its chain after it) and its key: the service then
    // speaks https only.
    struct Tls {
        std::string certificateFile;
        std::string keyFile;
    };

    // credential: the expected "user:password".
    AdService(std::string credential, std::string imagesDir);
    AdService(std::string credential, std::string imagesDir, const Tls& tls);
    ~AdService();
    AdService(const AdService&) = delete;
    AdService& operator=(const AdService&) = delete;

    // Binds 127.0.0.1:port (0: any free port) and serves on a thread of its
    // own. The bound port, or -1 when binding failed (as it does on a port
    // that another socket, another service too, already listens on).
    int start(int port = 0);
    void stop();
    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:PORT" ("https://…" with a certificate)
    [[nodiscard]] std::string baseUrl() const;
    // False when the certificate or its key could not be read.
    [[nodiscard]] bool isValid() const;

    // The reply to a login; false when the text is not a JSON object.
    bool setReply(const std::string& json);
    bool loadReplyFile(const std::string& path);
    // Sent exactly as given, JSON or not, for testing clients' handling of
    // broken replies.
    void setReplyText(const std::string& text);
    // Answer logins with this status and no body (0: back to the reply).
    void setLoginStatus(int status);
    // Hold every login reply this long (stop() releases held replies early).
    void setLoginDelay(std::chrono::milliseconds delay);

    [[nodiscard]] std::vector<Login> logins() const;
    [[nodiscard]] std::vector<std::string> imageRequests() const;

private:
    void handleLogin(const httplib::Request& request, httplib::Response& response);
    void handleGet(const httplib::Request& request, httplib::Response& response);
    void waitDelay();
    [[nodiscard]] std::string replyText() const;
    void collectImagePaths();

    std::string m_credential;
    std::string m_imagesDir;
    void route();

    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    std::thread m_thread;
    int m_port = -1;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::string m_reply = "{}";
    int m_loginStatus = 0;
    std::chrono::milliseconds m_delay{0};
    std::map<std::string, std::string> m_images; // request path → file name
    std::vector<Login> m_logins;
    std::vector<std::string> m_imageRequests;
};

} // namespace adservice
