#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/HttpRequest.hpp"

namespace engine {

// Asynchronous HTTP on libcurl. Transfers run on one worker thread, which
// starts (and the library loads) with the first request sent; finished
// ones are queued and delivered on the main thread by dispatchCompleted(),
// which the director calls at the start of every frame — so a completion
// never arrives in the frame that sent its request. Only http and https URLs
// are accepted (redirects of GETs, at most 5, included); anything else
// completes with an error.
// A request that expects an image has its body decoded on the worker thread
// before it is queued, so the main thread only reads the verdict; one that
// expects JSON has it parsed there, and the worker frees every delivered
// response too. A POST does not follow redirects: its body and headers would
// go wherever the reply points; a redirect completes it as a failure.
// Every request is an `http` trace event, every delivery an `http-done`.
// Shutting down (destroyInstance) with requests in flight cancels them
// cleanly; their callbacks are not called.
//
// With a delivery delay the network keeps the frame loop's time instead of
// the wall clock's: every completion arrives in the frame exactly that many
// frames after the one that sent the request (the director's frame count),
// and when its transfer has not ended by then the main thread waits for it,
// at most until the transfer's total timeout has passed, after which it is
// delivered as the failure it is. Completions due in the same frame arrive
// in the order their requests were sent. Runs against the same replies then
// deliver the same completions in the same frames.
class HttpClient {
public:
    struct Settings {
        long connectTimeoutSeconds = 10;
        long lowSpeedLimitBytes = 1;   // below this many bytes a second …
        long lowSpeedTimeSeconds = 30; // … for this long aborts
        long totalTimeoutSeconds = 60;
        std::size_t maxBodyBytes = 8u << 20; // larger bodies abort while arriving
        // The HTTP library, loaded with the first request that needs it;
        // without it every request completes as a failure. Empty: the
        // names of CurlLibrary::defaultNames in turn.
        std::string library;
    };

    static HttpClient* getInstance();
    static void destroyInstance();

    explicit HttpClient(Settings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void send(HttpRequest request);
    // Runs the callbacks of finished transfers (with a delivery delay: of the
    // requests due in this frame, waited for); returns how many. A request is
    // delivered no earlier than by the second call after its send, so even a
    // frame that dispatches twice never sees its own requests complete.
    std::size_t dispatchCompleted();
    // nullopt (the default): a completion is delivered once its transfer has
    // ended. A number of frames: the delay described above; 0 counts as 1,
    // as no completion arrives in the frame that sent its request.
    void setDeliveryDelay(std::optional<std::uint64_t> frames);
    // Requests sent and not yet delivered.
    [[nodiscard]] std::size_t pendingCount() const;
    void setSettings(const Settings& settings);
    [[nodiscard]] Settings getSettings() const;

    // The certificates https peers are verified against, for every client
    // of the process: a PEM file, or a folder of them named by their hash
    // (as OpenSSL's rehash leaves it, and as a phone keeps its own). Only
    // those are trusted then; one that is missing or unreadable fails every
    // https request. Empty (the default): libcurl's own store. Requests take
    // the value they are sent with. Verification is never turned off.
    static void setCertificateAuthorities(const std::string& fileOrFolder);
    [[nodiscard]] static std::string getCertificateAuthorities();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace engine
