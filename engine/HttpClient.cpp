#include "engine/HttpClient.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "engine/CurlLibrary.hpp"
#include "engine/Director.hpp"
#include "engine/HttpResponse.hpp"
#include "engine/Image.hpp"
#include "engine/JsonReader.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"

namespace engine {

namespace {

// Created on first use and touched without a lock, so creation and destruction belong on one
// thread.
std::unique_ptr<HttpClient> g_instance;

// Set from the settings on the main thread, read by send().
std::mutex g_certificatesMutex;
std::string g_certificates;

using SteadyClock = std::chrono::steady_clock;

// A delayed delivery waits this much past the transfer's own total timeout
// before it stops waiting for the worker to report it: the worker starts the
// clock a little after the send, and reports a timeout a little after it.
constexpr std::chrono::seconds kGiveUpGrace{2};

bool hasWebScheme(const std::string& url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return false;
    }
    std::string scheme = url.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https";
}

const char* methodName(HttpRequest::Type type) {
    return type == HttpRequest::Type::Post ? "POST" : "GET";
}

// What the worker needs of a request; callbacks stay on the main thread.
struct Job {
    std::uint64_t id = 0;
    HttpRequest::Type type = HttpRequest::Type::Get;
    std::string url;
    std::vector<std::string> headers;
    std::string body;
    bool expectsImage = false;
    bool expectsJson = false;
    HttpClient::Settings settings;
    std::string certificates;
};

// One running transfer, owned by the worker.
struct Transfer {
    // The destructor calls through this pointer, so it must be set before anything can drop the
    // transfer.
    const CurlLibrary* curl = nullptr;
    Job job;
    CURL* easy = nullptr;
    // curl keeps the pointer and not a copy, so the list must outlive the easy handle.
    curl_slist* headerList = nullptr;
    std::string received;
    bool bodyTooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first because it still refers to the header list, the body and the
        // error buffer.
        if (easy != nullptr) {
            curl->easyCleanup(easy);
        }
        curl->slistFreeAll(headerList);
    }
};

struct Finished {
    std::uint64_t id = 0;
    HttpResponse response;
};

// curl calls this for each piece of the body, on the worker thread. With a limit of 1000 bytes and
// 900 received, a piece of 100 is kept and one of 101 ends the transfer.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->received.size() + bytes > transfer->job.settings.maxBodyBytes) {
        // curl reports the abort as a plain write error, so this flag is what lets responseOf name
        // the real cause.
        transfer->bodyTooLarge = true;
        return 0; // aborts the transfer
    }
    transfer->received.append(data, bytes);
    return bytes;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The peer and its name are always checked. With certificates of our own,
// libcurl's built-in file and folder are set aside, so that only ours are
// trusted: a phone has no such file, and a test CA must not pass elsewhere.
void configureVerification(Transfer& transfer) {
    CURL* easy = transfer.easy;
    const auto setopt = transfer.curl->easySetopt;
    setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string& certificates = transfer.job.certificates;
    if (certificates.empty()) {
        return;
    }
    const bool folder = isFolder(certificates);
    setopt(easy, CURLOPT_CAINFO, folder ? nullptr : certificates.c_str());
    setopt(easy, CURLOPT_CAPATH, folder ? certificates.c_str() : nullptr);
}

void configure(Transfer& transfer) {
    CURL* easy = transfer.easy;
    const auto setopt = transfer.curl->easySetopt;
    const HttpClient::Settings& settings = transfer.job.settings;
    setopt(easy, CURLOPT_URL, transfer.job.url.c_str());
    setopt(easy, CURLOPT_PRIVATE, &transfer);
    setopt(easy, CURLOPT_NOSIGNAL, 1L);
    setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A redirected POST would carry its body, and the credential of its
    // headers, to wherever the reply points; only GETs follow.
    const bool follows = transfer.job.type != HttpRequest::Type::Post;
    setopt(easy, CURLOPT_FOLLOWLOCATION, follows ? 1L : 0L);
    setopt(easy, CURLOPT_MAXREDIRS, 5L);
    setopt(easy, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    setopt(easy, CURLOPT_LOW_SPEED_LIMIT, settings.lowSpeedLimitBytes);
    setopt(easy, CURLOPT_LOW_SPEED_TIME, settings.lowSpeedTimeSeconds);
    setopt(easy, CURLOPT_TIMEOUT, settings.totalTimeoutSeconds);
    setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBodyBytes));
    setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    setopt(easy, CURLOPT_WRITEDATA, &transfer);
    setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    configureVerification(transfer);
    for (const std::string& header : transfer.job.headers) {
        transfer.headerList = transfer.curl->slistAppend(transfer.headerList, header.c_str());
    }
    setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    if (transfer.job.type == HttpRequest::Type::Post) {
        setopt(easy, CURLOPT_POST, 1L);
        setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
               static_cast<curl_off_t>(transfer.job.body.size()));
        setopt(easy, CURLOPT_POSTFIELDS, transfer.job.body.data());
    }
}

HttpResponse responseOf(const Transfer& transfer, CURLcode result) {
    HttpResponse response;
    transfer.curl->easyGetinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.status);
    if (transfer.bodyTooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        response.errorText = "body too large";
        return response;
    }
    if (result != CURLE_OK) {
        response.errorText = transfer.errorBuffer[0] != '\0' ? transfer.errorBuffer
                                                             : transfer.curl->easyStrerror(result);
        return response;
    }
    response.body = transfer.received;
    response.succeeded = response.status >= 200 && response.status < 300;
    if (!response.succeeded) {
        const bool redirect = response.status >= 300 && response.status < 400;
        response.errorText = (redirect ? "redirect not followed: HTTP status " : "HTTP status ") +
                             std::to_string(response.status);
        return response;
    }
    if (transfer.job.expectsImage) {
        response.image = Image::inspect(response.body);
    }
    if (transfer.job.expectsJson) {
        response.json = JsonReader::read(response.body);
    }
    return response;
}

HttpResponse refusedResponse(const std::string& reason) {
    HttpResponse response;
    response.errorText = reason;
    return response;
}

} // namespace

// The main thread owns `waiting` (callbacks by request id, so in the order
// sent) and the delivery delay; the worker owns the curl handles. They meet
// in `incoming`, `finished` and `abandoned` under `mutex`.
struct HttpClient::Impl {
    struct Waiting {
        std::string tag;
        std::function<void(const HttpResponse&)> callback;
        // The dispatch round and the frame are both kept, since takeFinished goes by the round and
        // takeDue by the frame.
        std::uint64_t sentInRound = 0;
        std::uint64_t sentInFrame = 0;
        // When a delayed delivery stops waiting for the transfer; empty when
        // the transfer has no total timeout.
        std::optional<SteadyClock::time_point> giveUpAt;
    };

    mutable std::mutex mutex;
    std::condition_variable finishedChanged;
    Settings settings;
    std::deque<Job> incoming;
    std::vector<Finished> finished;
    // finished.size(), written under `mutex` and read without it, so that a
    // frame with nothing finished takes no lock (see dispatchCompleted).
    std::atomic<std::size_t> finishedCount{0};
    // Requests delivered as timed out while their transfer went on; what the
    // worker reports of them later is dropped.
    std::set<std::uint64_t> abandoned;
    // Delivered completions, freed by the worker: a large parsed reply takes
    // longer to free than a frame has.
    std::vector<Finished> discarded;
    bool stopping = false;

    std::map<std::uint64_t, Waiting> waiting;
    // Ids only grow, which is what makes the order of the waiting map the order of sending.
    std::uint64_t nextId = 1;
    std::uint64_t dispatchRound = 0;
    std::optional<std::uint64_t> deliveryDelay;

    // The library and the worker come with the first request that needs
    // them; `curl` is set before the worker starts and never changes after.
    const CurlLibrary* curl = nullptr;
    // Remembers a failed start, so the library is not loaded again and the log line appears once.
    bool unavailable = false;
    CURLM* multi = nullptr;
    std::thread worker;

    explicit Impl(Settings initial) : settings(initial) {}

    ~Impl() {
        // Without a worker there is no multi handle to clean up either.
        if (!worker.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        // Cuts short the worker's poll, which could otherwise hold up the join for up to 500 ms.
        curl->multiWakeup(multi);
        worker.join();
        // Only after the join, because the worker uses the multi handle until run returns.
        curl->multiCleanup(multi);
    }

    // Loads the library and starts the worker once; false (logged the first
    // time) when there is no library to send with.
    bool startWorker(const std::string& library) {
        if (worker.joinable()) {
            return true;
        }
        if (unavailable) {
            return false;
        }
        std::string error;
        curl = library.empty() ? CurlLibrary::loadFirst(CurlLibrary::defaultNames(), error)
                               : CurlLibrary::load(library, error);
        multi = curl != nullptr ? curl->multiInit() : nullptr;
        if (multi == nullptr) {
            unavailable = true;
            Log::print("no HTTP: %s; every request fails",
                       curl == nullptr ? error.c_str() : "curl_multi_init failed");
            return false;
        }
        worker = std::thread([this] { run(); });
        return true;
    }

    void pushFinished(std::uint64_t id, HttpResponse response) {
        {
            const std::lock_guard lock(mutex);
            if (abandoned.erase(id) > 0) {
                return;
            }
            finished.push_back({id, std::move(response)});
            finishedCount.store(finished.size(), std::memory_order_release);
        }
        finishedChanged.notify_all();
    }

    // Finished transfers of requests sent before the previous dispatch
    // round, so that a completion can never land in the frame that sent the
    // request, even when a frame dispatches more than once.
    std::vector<Finished> takeFinished(std::uint64_t round) {
        const std::lock_guard lock(mutex);
        auto due =
            std::stable_partition(finished.begin(), finished.end(), [&](const Finished& entry) {
                const auto found = waiting.find(entry.id);
                return found != waiting.end() && found->second.sentInRound < round;
            });
        std::vector<Finished> ready(std::make_move_iterator(finished.begin()),
                                    std::make_move_iterator(due));
        finished.erase(finished.begin(), due);
        finishedCount.store(finished.size(), std::memory_order_relaxed);
        return ready;
    }

    // Every request due by `frame` under the delivery delay, in the order
    // sent, each waited for.
    std::vector<Finished> takeDue(std::uint64_t frame) {
        // A delay of 0 counts as 1, which keeps a completion out of the frame that sent the
        // request.
        const std::uint64_t delay = std::max<std::uint64_t>(*deliveryDelay, 1);
        std::vector<Finished> ready;
        std::unique_lock lock(mutex);
        for (const auto& [id, entry] : waiting) {
            // With a delay of 3, a request sent in frame 10 is due in frame 13.
            if (entry.sentInFrame + delay <= frame) {
                ready.push_back(waitFor(id, entry, lock));
            }
        }
        return ready;
    }

    Finished waitFor(std::uint64_t id, const Waiting& entry, std::unique_lock<std::mutex>& lock) {
        const auto findFinished = [&] {
            return std::find_if(finished.begin(), finished.end(),
                                [id](const Finished& done) { return done.id == id; });
        };
        const auto hasFinished = [&] { return findFinished() != finished.end(); };
        if (!entry.giveUpAt) {
            finishedChanged.wait(lock, hasFinished);
        } else if (!finishedChanged.wait_until(lock, *entry.giveUpAt, hasFinished)) {
            abandoned.insert(id);
            return {id, refusedResponse("timed out waiting for the transfer")};
        }
        const auto found = findFinished();
        Finished result = std::move(*found);
        finished.erase(found);
        finishedCount.store(finished.size(), std::memory_order_relaxed);
        return result;
    }

    // Runs the callback of one completion; false when it was not waited for.
    bool deliver(Finished& entry) {
        // Removed before the callback runs, so pendingCount no longer includes it and the callback
        // can send new requests.
        auto node = waiting.extract(entry.id);
        if (node.empty()) {
            return false;
        }
        Waiting& done = node.mapped();
        entry.response.tag = done.tag;
        if (Trace::isEnabled()) {
            Trace::emit("http-done", {{"tag", done.tag},
                                      {"status", entry.response.status},
                                      {"ok", entry.response.succeeded}});
        }
        if (!done.callback) {
            return true;
        }
        // A throwing callback is logged and goes no further, so the other completions of this
        // round are still delivered.
        try {
            done.callback(entry.response);
        } catch (const std::exception& error) {
            Log::print("http callback for %s failed: %s", done.tag.c_str(), error.what());
        } catch (...) {
            Log::print("http callback for %s failed", done.tag.c_str());
        }
        return true;
    }

    void start(Job job, std::map<CURL*, std::unique_ptr<Transfer>>& running) {
        auto transfer = std::make_unique<Transfer>();
        // Set first, since the early returns below destroy the transfer, and its destructor needs
        // the library.
        transfer->curl = curl;
        transfer->job = std::move(job);
        transfer->easy = curl->easyInit();
        if (transfer->easy == nullptr) {
            // A failed start is reported like any other result; otherwise the request would stay
            // in waiting without an answer.
            pushFinished(transfer->job.id, refusedResponse("cannot create transfer"));
            return;
        }
        configure(*transfer);
        if (curl->multiAddHandle(multi, transfer->easy) != CURLM_OK) {
            pushFinished(transfer->job.id, refusedResponse("cannot start transfer"));
            return;
        }
        CURL* easy = transfer->easy;
        // From here the map owns the transfer, keyed by the handle that curl names in its
        // messages.
        running.emplace(easy, std::move(transfer));
    }

    void collect(std::map<CURL*, std::unique_ptr<Transfer>>& running) {
        int left = 0;
        while (CURLMsg* message = curl->multiInfoRead(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // Handle and result are copied out first, because removing the handle makes the
            // message invalid.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            const auto found = running.find(easy);
            curl->multiRemoveHandle(multi, easy);
            if (found == running.end()) {
                continue;
            }
            pushFinished(found->second->job.id, responseOf(*found->second, result));
            // Frees the easy handle, so it has to come after the removal from the multi handle and
            // after responseOf has read the status.
            running.erase(found);
        }
    }

    // Hands completions whose callbacks have run to the worker to free.
    void discard(std::vector<Finished> delivered) {
        if (delivered.empty() || !worker.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(mutex);
            std::move(delivered.begin(), delivered.end(), std::back_inserter(discarded));
        }
        curl->multiWakeup(multi);
    }

    // Frees them outside the lock, so the main thread never waits on it.
    void freeDiscarded() {
        std::vector<Finished> freed;
        {
            const std::lock_guard lock(mutex);
            freed.swap(discarded);
        }
    }

    void run() {
        std::map<CURL*, std::unique_ptr<Transfer>> running;
        for (;;) {
            std::deque<Job> jobs;
            {
                const std::lock_guard lock(mutex);
                if (stopping) {
                    break;
                }
                jobs.swap(incoming);
            }
            for (Job& job : jobs) {
                start(std::move(job), running);
            }
            freeDiscarded();
            int active = 0;
            curl->multiPerform(multi, &active);
            collect(running);
            curl->multiPoll(multi, nullptr, 0, 500, nullptr);
        }
        // Cancelled: their callbacks are dropped with the client.
        for (auto& entry : running) {
            curl->multiRemoveHandle(multi, entry.first);
        }
    }
};

HttpClient* HttpClient::getInstance() {
    if (!g_instance) {
        g_instance = std::make_unique<HttpClient>(Settings{});
    }
    return g_instance.get();
}

// Stops the worker and drops waiting callbacks without running them. The next getInstance starts
// afresh with default settings.
void HttpClient::destroyInstance() {
    g_instance.reset();
}

HttpClient::HttpClient(Settings settings) : m_impl(std::make_unique<Impl>(settings)) {}

HttpClient::~HttpClient() = default;

void HttpClient::send(HttpRequest request) {
    Impl& impl = *m_impl;
    const std::uint64_t id = impl.nextId++;
    if (Trace::isEnabled()) {
        Trace::emit(
            "http",
            {{"method", methodName(request.type)}, {"url", request.url}, {"tag", request.tag}});
    }
    const Settings settings = getSettings();
    std::optional<SteadyClock::time_point> giveUpAt;
    if (settings.totalTimeoutSeconds > 0) {
        giveUpAt =
            SteadyClock::now() + std::chrono::seconds(settings.totalTimeoutSeconds) + kGiveUpGrace;
    }
    impl.waiting[id] = {request.tag, std::move(request.callback), impl.dispatchRound,
                        Director::getInstance()->getTotalFrames(), giveUpAt};
    if (!hasWebScheme(request.url)) {
        Log::print("http request %s refused: only http and https URLs", request.tag.c_str());
        impl.pushFinished(id, refusedResponse("unsupported URL scheme"));
        return;
    }
    if (!impl.startWorker(settings.library)) {
        impl.pushFinished(id, refusedResponse("no HTTP library"));
        return;
    }
    Job job{id,
            request.type,
            std::move(request.url),
            std::move(request.headers),
            std::move(request.body),
            request.expectsImage,
            request.expectsJson,
            settings,
            getCertificateAuthorities()};
    {
        const std::lock_guard lock(impl.mutex);
        impl.incoming.push_back(std::move(job));
    }
    impl.curl->multiWakeup(impl.multi);
}

std::size_t HttpClient::dispatchCompleted() {
    Impl& impl = *m_impl;
    const std::uint64_t round = impl.dispatchRound++;
    // Called in every frame, and most frames have no request open: every
    // completion belongs to a request in `waiting`, which only this thread
    // changes, so an empty one means there is nothing to take and no lock.
    if (impl.waiting.empty()) {
        return 0;
    }
    // Requests open, none finished yet: the worker stores the count with
    // release after its push, inside the lock, and this load acquires it. A
    // count read as 0 just before a push only leaves that completion to the
    // next frame, as a transfer ending a moment later would; one read above
    // 0 leads to the lock, which is what orders the entries themselves. Under
    // a delivery delay the due requests are waited for, finished or not.
    if (!impl.deliveryDelay && impl.finishedCount.load(std::memory_order_acquire) == 0) {
        return 0;
    }
    std::vector<Finished> ready = impl.deliveryDelay
                                      ? impl.takeDue(Director::getInstance()->getTotalFrames())
                                      : impl.takeFinished(round);
    std::size_t delivered = 0;
    for (Finished& entry : ready) {
        if (impl.deliver(entry)) {
            ++delivered;
        }
    }
    impl.discard(std::move(ready));
    return delivered;
}

// An empty value delivers results as they finish; a number fixes the frame, which makes the timing
// repeatable at the cost of blocking.
void HttpClient::setDeliveryDelay(std::optional<std::uint64_t> frames) {
    m_impl->deliveryDelay = frames;
}

// Counts requests whose callback has not been started yet, including finished ones that still
// await dispatch.
std::size_t HttpClient::pendingCount() const {
    return m_impl->waiting.size();
}

// Applies to requests sent from now on; those already sent keep their own copy.
void HttpClient::setSettings(const Settings& settings) {
    const std::lock_guard lock(m_impl->mutex);
    m_impl->settings = settings;
}

HttpClient::Settings HttpClient::getSettings() const {
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->settings;
}

void HttpClient::setCertificateAuthorities(const std::string& fileOrFolder) {
    const std::lock_guard lock(g_certificatesMutex);
    g_certificates = fileOrFolder;
}

std::string HttpClient::getCertificateAuthorities() {
    const std::lock_guard lock(g_certificatesMutex);
    return g_certificates;
}

} // namespace engine
