/*
 * Runs the HTTP client against a small httplib server on the loopback address and checks what
 * reaches the caller. A test fills a request, hands it to send() and then calls
 * dispatchCompleted() repeatedly, which runs the callbacks on the test's own thread, so the locals
 * they write need no lock. HttpClientTest gives each test its own server and client and polls
 * through deliver(). HttpClientDelayTest uses the shared client instead and lets the director's
 * frames do the dispatching, so that arrival can be measured in frame numbers. Several tables rest
 * on fastSettings(), whose limits are chosen to fit the server's handlers.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <httplib.h>

#include "ImageTestSupport.hpp"
#include "engine/CurlLibrary.hpp"
#include "engine/Director.hpp"
#include "engine/HttpClient.hpp"
#include "engine/HttpResponse.hpp"
#include "engine/Trace.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TraceCapture.hpp"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using testsupport::LogCapture;
using testsupport::TraceCapture;
using namespace std::chrono_literals;

// A local server with the few behaviours the client must cope with. The slow
// handler waits until released (or 3 s), so tests never wait for it.
class TestServer {
public:
    // Registers the handlers first, then binds, then starts the thread, so that the port is known
    // and each route is in place before a request can arrive.
    TestServer() {
        m_server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("GET " + req.get_header_value("X-Test"), "text/plain");
        });
        m_server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // Sends back what arrived, so a test can read from the reply which header, content
            // type and body bytes really went over the wire.
            res.set_content("POST " + req.get_header_value("X-Test") + " " +
                                req.get_header_value("Content-Type") + " " + req.body,
                            "text/plain");
        });
        m_server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        m_server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // Match 0 is the whole path and match 1 the digits in it: "/status/299" answers with
            // status 299.
            res.status = std::stoi(req.matches[1].str());
            res.set_content("s", "text/plain");
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            // 64 KiB is four times the 16 KiB cap in fastSettings(). A fixed content goes out with
            // its length, so the client can know the size before the body comes.
            res.set_content(std::string(64 * 1024, 'b'), "text/plain");
        });
        m_server.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            // The same 64 KiB (16 chunks of 4096 bytes) but with no length announced, so the cap
            // can be noticed only by counting bytes as they arrive.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                const std::string chunk(4096, 'c');
                for (int i = 0; i < 16; ++i) {
                    sink.write(chunk.data(), chunk.size());
                }
                // Ends the chunked body; without it the server would call this provider again for
                // more.
                sink.done();
                return true;
            });
        });
        m_server.Get("/picture", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(imagetest::encodePng(12, 7), "image/png");
        });
        m_server.Get("/hostile", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(imagetest::jpegOverlongHuffmanTable(), "image/jpeg");
        });
        m_server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            // With no status given, httplib answers 302.
            res.set_redirect("/echo");
        });
        // Any redirect status, to the POST echo on this server.
        m_server.Post(R"(/redirect-post/(\d+))",
                      [](const httplib::Request& req, httplib::Response& res) {
                          res.set_redirect("/echo", std::stoi(req.matches[1].str()));
                      });
        m_server.Get("/json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"USERID": 12, "list": [1, 2]})", "application/json");
        });
        m_server.Get("/redirect-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        m_server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            // Points back at itself, so following it ends only when the client gives up.
            res.set_redirect("/loop");
        });
        m_server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // The lock covers the counters and is let go while wait_for() sleeps, so release() and
            // waitForSlowRequest() can get in. After 3 s the handler answers even if nobody
            // released it, which keeps a forgotten release from hanging the server.
            std::unique_lock lock(m_mutex);
            ++m_slowEntered;
            m_changed.notify_all();
            m_changed.wait_for(lock, 3s, [this] { return m_released; });
            ++m_slowLeft;
            res.set_content("late", "text/plain");
        });
        // One request a connection, so that idle kept-alive connections never
        // hold all of the server's threads.
        m_server.set_keep_alive_max_count(1);
        // The system picks a free port, so tests running side by side don't collide. It is stored
        // before the thread starts, and url() can then read it without a lock.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits up to 1000 rounds of 1 ms for the accept loop, so that the first request, and the
        // stop() of a very short test, meet a running server.
        for (int i = 0; i < 1000 && !m_server.is_running(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
    }

    ~TestServer() {
        // The order matters: a handler still held in its wait would keep the join waiting for up
        // to 3 s. The join itself is required, since destroying a thread that is still joinable
        // ends the program.
        release();
        m_server.stop();
        m_thread.join();
    }

    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    bool waitForSlowRequest() {
        std::unique_lock lock(m_mutex);
        // The predicate looks at the counter, so a request that came in before this call counts as
        // well and no notification can be missed. The result is false when 5 s pass without one.
        return m_changed.wait_for(lock, 5s, [this] { return m_slowEntered > 0; });
    }
    // Counts the slow handlers that have stopped waiting, whether released or run out. Zero after
    // a known arrival means that the server is still holding the reply.
    [[nodiscard]] int slowRequestsLeft() {
        const std::lock_guard lock(m_mutex);
        return m_slowLeft;
    }
    void release() {
        const std::lock_guard lock(m_mutex);
        // Nothing sets this back to false, so each later request to the slow path is answered at
        // once. A second call, as from the destructor after a test has released already, changes
        // nothing.
        m_released = true;
        m_changed.notify_all();
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Guards the two counters and m_released, which the server's threads and the test's threads
    // share.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_slowEntered = 0;
    int m_slowLeft = 0;
    bool m_released = false;
};

// Delivers completions as the director would, one dispatch per "frame",
// until `count` have arrived or 10 s have passed.
std::size_t deliver(HttpClient& client, std::size_t count) {
    std::size_t delivered = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // A response that is ready at once still takes two rounds, because the dispatch that follows
    // the send holds it back.
    while (delivered < count && std::chrono::steady_clock::now() < deadline) {
        // One dispatch can deliver several completions, so the sum may pass count. The callers
        // compare for equality and would notice.
        delivered += client.dispatchCompleted();
        std::this_thread::sleep_for(2ms);
    }
    return delivered;
}

// The numbers depend on each other. The 5 s total is below the 10 s of deliver(), so a timeout
// arrives as a response before the helper gives up, and above the 3 s of the slow handler, so a
// test that wants a timeout must lower it. The 16 KiB cap is below the 64 KiB of the big bodies.
HttpClient::Settings fastSettings() {
    HttpClient::Settings settings;
    settings.connectTimeoutSeconds = 2;
    settings.totalTimeoutSeconds = 5;
    settings.maxBodyBytes = 16 * 1024;
    return settings;
}

class HttpClientTest : public ::testing::Test {
protected:
    // Keeps a proxy configured in the environment from taking the loopback requests. The last
    // argument overwrites a value that is already set.
    HttpClientTest() { setenv("NO_PROXY", "127.0.0.1", 1); }

    // Sends one request and waits for its response.
    HttpResponse fetch(HttpRequest request) {
        HttpResponse result;
        int calls = 0;
        // Replaces any callback the request came with. The response is copied because the callback
        // gets a reference, and the counter tells one call from none or two.
        request.callback = [&](const HttpResponse& response) {
            result = response;
            ++calls;
        };
        m_client->send(std::move(request));
        EXPECT_EQ(deliver(*m_client, 1), 1u);
        EXPECT_EQ(calls, 1);
        // When nothing arrived this is a default response. The checks above have then failed
        // already, but the calling test still runs on with it.
        return result;
    }

    HttpResponse get(const std::string& url, const std::string& tag = "t") {
        HttpRequest request;
        request.url = url;
        request.tag = tag;
        return fetch(std::move(request));
    }

    // Declared before the client on purpose: members are destroyed in reverse order, so the client
    // goes first, while its server is still up.
    TestServer m_server;
    std::unique_ptr<HttpClient> m_client = std::make_unique<HttpClient>(fastSettings());
};

TEST_F(HttpClientTest, GetAndPostCarryHeadersAndBody) {
    HttpRequest getRequest;
    getRequest.url = m_server.url("/echo");
    getRequest.headers = {"X-Test: one"};
    getRequest.tag = "get";
    const HttpResponse got = fetch(getRequest);
    EXPECT_TRUE(got.succeeded) << got.errorText;
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.tag, "get");
    EXPECT_EQ(got.body, "GET one");

    HttpRequest post;
    post.type = HttpRequest::Type::Post;
    post.url = m_server.url("/echo");
    post.headers = {"X-Test: two", "Content-Type: application/x-www-form-urlencoded"};
    // The explicit length keeps the zero byte in the middle. A client that took the body as a C
    // string would send 6 bytes instead of 8.
    post.body = std::string("a=1&b=\0x", 8);
    post.tag = "post";
    const HttpResponse posted = fetch(post);
    EXPECT_TRUE(posted.succeeded) << posted.errorText;
    // 51 is 9 for "POST two ", 33 for the content type, 1 for the space and 8 for the body with
    // its zero byte.
    EXPECT_EQ(posted.body, std::string("POST two application/x-www-form-urlencoded a=1&b=\0x", 51));
}

TEST_F(HttpClientTest, EveryTwoHundredStatusSucceedsAndNothingElse) {
    // The rows sit on both sides of the upper edge, 299 and 300. The 300 carries no Location
    // header, so there is nothing to follow and it completes as it is.
    const std::vector<std::pair<long, bool>> rows = {
        {200, true}, {201, true}, {299, true}, {300, false}, {400, false}, {599, false},
    };
    for (const auto& [status, succeeds] : rows) {
        SCOPED_TRACE(status);
        const HttpResponse response = get(m_server.url("/status/" + std::to_string(status)));
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.succeeded, succeeds) << response.errorText;
        // The error text is empty exactly when the request succeeded, so a caller may test either
        // one.
        EXPECT_EQ(response.errorText.empty(), succeeds);
    }
}

// Each row is a request that must fail, and how.
struct FailureRow {
    const char* reason;
    std::string path; // on the test server, or a whole URL when it has "://"
    // The status of the last reply that was read, or 0 when there was none.
    long status;
    std::string errorPart;
};

TEST_F(HttpClientTest, FailuresCompleteWithStatusAndReason) {
    // A request broken off after the reply's header keeps that reply's status: 200 for a body over
    // the cap, 302 for a redirect that is not followed further. A refused scheme never gets that
    // far and stays at 0.
    const std::vector<FailureRow> rows = {
        {"server error keeps status and body out of success", "/fail", 500, "500"},
        {"body over the cap with a length", "/big", 200, "body too large"},
        {"body over the cap while streaming", "/big-chunked", 200, "body too large"},
        {"redirect to a file URL", "/redirect-file", 302, "Protocol"},
        {"endless redirects stop after five", "/loop", 302, "redirect"},
        {"not a web scheme", "file:///etc/passwd", 0, "unsupported URL scheme"},
        {"ftp is not a web scheme", "ftp://127.0.0.1/x", 0, "unsupported URL scheme"},
        {"no scheme at all", "127.0.0.1/echo", 0, "unsupported URL scheme"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.reason);
        const std::string url = row.path.find("://") != std::string::npos || row.path[0] != '/'
                                    ? row.path
                                    : m_server.url(row.path);
        const HttpResponse response = get(url);
        EXPECT_FALSE(response.succeeded);
        EXPECT_EQ(response.status, row.status);
        EXPECT_FALSE(response.errorText.empty());
        EXPECT_NE(response.errorText.find(row.errorPart), std::string::npos) << response.errorText;
        // The 500 is a complete reply and may keep its body. The other rows were cut short or
        // never started, and bytes received until then must not reach the caller.
        if (row.status != 500) {
            EXPECT_TRUE(response.body.empty());
        }
    }
}

// Each row is a request and what its response says of the body as a picture.
struct ImageCheckRow {
    const char* reason;
    std::string path;
    bool expectsImage;
    // With the outer one set, an empty inner one means checked and refused, and a filled one gives
    // the size that was accepted.
    std::optional<std::optional<engine::Size>> checked; // outer empty: no check
};

TEST_F(HttpClientTest, ABodyExpectedToBeAnImageArrivesChecked) {
    // The two empty forms differ: std::optional<engine::Size>() fills the outer optional with an
    // empty inner one, whereas std::nullopt leaves the outer one empty.
    const std::vector<ImageCheckRow> rows = {
        {"a picture", "/picture", true, std::optional<engine::Size>(engine::Size(12, 7))},
        {"a hostile picture", "/hostile", true, std::optional<engine::Size>()},
        {"a text", "/echo", true, std::optional<engine::Size>()},
        {"a picture nobody asked to check", "/picture", false, std::nullopt},
        {"a failed transfer has no body to check", "/fail", true, std::nullopt},
    };
    for (const ImageCheckRow& row : rows) {
        SCOPED_TRACE(row.reason);
        HttpRequest request;
        request.url = m_server.url(row.path);
        request.expectsImage = row.expectsImage;
        const HttpResponse response = fetch(std::move(request));
        // Must stop the test on a mismatch, since the lines below dereference row.checked whenever
        // the response has an image.
        ASSERT_EQ(response.image.has_value(), row.checked.has_value());
        if (response.image) {
            EXPECT_EQ(response.image->size, *row.checked);
            EXPECT_EQ(response.image->refusal.empty(), row.checked->has_value())
                << response.image->refusal;
        }
        // The transfer and the picture are judged apart: the hostile picture and the text are
        // refused as images, yet their requests succeeded. A caller has to look at both.
        EXPECT_EQ(response.succeeded, row.path != "/fail") << "the check is no transfer failure";
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowed) {
    const HttpResponse response = get(m_server.url("/redirect"));
    EXPECT_TRUE(response.succeeded) << response.errorText;
    // The status is that of the last reply, not the 302 that led there.
    EXPECT_EQ(response.status, 200);
    // Nothing follows the space because get() sends no X-Test header.
    EXPECT_EQ(response.body, "GET ");
}

// A redirected POST would take its body and headers (the login's credential)
// wherever the reply points, and a 303 would turn it into a GET: none is
// followed, each completes as a failure that names the redirect.
TEST_F(HttpClientTest, APostIsNeverRedirected) {
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        HttpRequest post;
        post.type = HttpRequest::Type::Post;
        post.url = m_server.url("/redirect-post/" + std::to_string(status));
        // A followed redirect would carry this header and the body along, and the echo would show
        // them in its reply.
        post.headers = {"X-Test: secret"};
        post.body = "a=1";
        const HttpResponse response = fetch(std::move(post));
        EXPECT_FALSE(response.succeeded);
        // A followed redirect would end in 200. This also catches the 303 turned into a GET, whose
        // echo does not contain the "POST" searched for below.
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body.find("POST"), std::string::npos) << "the echo was reached";
        EXPECT_NE(response.errorText.find("redirect not followed"), std::string::npos)
            << response.errorText;
    }
}

// Each row is a request and what its response carries of the body as JSON.
struct JsonReadingRow {
    const char* reason;
    std::string path;
    bool expectsJson;
    bool read;        // the response carries a reading
    bool parsed;      // … that holds a value
    // Compared only in rows where parsed is true; the others hold 0 as filler.
    long long userId; // … whose USERID is this
};

TEST_F(HttpClientTest, ABodyExpectedToBeJsonArrivesParsed) {
    const std::vector<JsonReadingRow> rows = {
        {"a JSON object", "/json", true, true, true, 12},
        {"a text that is no JSON says why", "/echo", true, true, false, 0},
        {"JSON nobody asked to parse", "/json", false, false, false, 0},
        {"a failed transfer has no body to parse", "/fail", true, false, false, 0},
    };
    for (const JsonReadingRow& row : rows) {
        SCOPED_TRACE(row.reason);
        HttpRequest request;
        request.url = m_server.url(row.path);
        request.expectsJson = row.expectsJson;
        // Starts before the request, so a line logged while the body is parsed would be caught.
        // Each row gets a new one.
        LogCapture log;
        const HttpResponse response = fetch(std::move(request));
        ASSERT_EQ(response.json.has_value(), row.read);
        // The index in the message is evaluated only when the check fails, that is when there is a
        // line to show.
        EXPECT_TRUE(log.lines().empty()) << "the worker logs nothing: " << log.lines()[0];
        // Rows without a reading are done here: either nobody asked for one or the transfer
        // failed.
        if (!response.json) {
            continue;
        }
        ASSERT_EQ(response.json->value.has_value(), row.parsed);
        EXPECT_EQ(response.json->failure.empty(), row.parsed) << response.json->failure;
        if (row.parsed) {
            EXPECT_EQ(engine::JsonReader::getInteger(*response.json->value, "USERID"), row.userId);
        } else {
            // The 4 bytes are "GET " with its space, the echo's answer to a request without
            // X-Test.
            EXPECT_NE(response.json->failure.find("json parse failed (4 bytes)"), std::string::npos)
                << response.json->failure;
        }
    }
}

TEST_F(HttpClientTest, ARefusedConnectionHasNoStatus) {
    // Bound but not listening: the connection is refused at once.
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind() picks a free one, which getsockname() then reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    const HttpResponse response =
        get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    // Closed only after the response is in. Until then the socket holds the port, so no other
    // program can start listening there and answer.
    close(socketFd);
    EXPECT_FALSE(response.succeeded);
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.errorText.empty());
}

TEST_F(HttpClientTest, WithoutItsLibraryEveryRequestFailsAfterOneLogLine) {
    // Set up before the client is replaced, so the log line is caught whether the library is
    // looked for at construction or at the first send.
    LogCapture log;
    HttpClient::Settings settings = fastSettings();
    settings.library = "libcurl-not-installed.so.4";
    m_client = std::make_unique<HttpClient>(settings);
    // Two requests show the difference: each one completes with its own tag and error, while the
    // missing library is logged once for both.
    for (const char* tag : {"first", "second"}) {
        const HttpResponse response = get(m_server.url("/echo"), tag);
        EXPECT_FALSE(response.succeeded) << tag;
        EXPECT_EQ(response.status, 0) << tag;
        EXPECT_EQ(response.tag, tag);
        EXPECT_FALSE(response.errorText.empty()) << tag;
    }
    EXPECT_EQ(log.count("libcurl-not-installed.so.4"), 1);
    EXPECT_EQ(m_client->pendingCount(), 0u);
}

// A phone's package carries its libraries without a version: libcurl.so.
TEST(CurlLibraryTest, TheFirstNameThatLoadsIsTaken) {
    struct Row {
        std::vector<std::string> names;
        bool loads;
        // Each of these must turn up in the error, so a caller learns why every name failed and
        // not just the last.
        std::vector<std::string> reasonsNamed;
        const char* reason;
    };
    // The second row needs an unversioned libcurl.so on the machine that runs the test.
    const std::vector<Row> rows = {
        {engine::CurlLibrary::defaultNames(), true, {}, "the default names"},
        {{"libcurl-not-installed.so.4", "libcurl.so"}, true, {}, "the name without a version"},
        {{"libcurl-not-installed.so.4", "libcurl-not-installed.so"},
         false,
         {"libcurl-not-installed.so.4", "libcurl-not-installed.so"},
         "neither: both reasons"},
        {{}, false, {"no library name"}, "no name at all"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        std::string error;
        const engine::CurlLibrary* curl = engine::CurlLibrary::loadFirst(row.names, error);
        EXPECT_EQ(curl != nullptr, row.loads) << error;
        for (const std::string& named : row.reasonsNamed)
            EXPECT_NE(error.find(named), std::string::npos) << error;
    }
    // Pins the order too: the versioned name is tried first, and the bare one is the fallback.
    EXPECT_EQ(engine::CurlLibrary::defaultNames(),
              (std::vector<std::string>{"libcurl.so.4", "libcurl.so"}));
}

TEST_F(HttpClientTest, ASlowServerTimesOut) {
    HttpClient::Settings settings = fastSettings();
    // Shorter than the 3 s for which the handler holds its reply, so the timeout wins. No header
    // has arrived by then, which leaves the status at 0.
    settings.totalTimeoutSeconds = 1;
    m_client->setSettings(settings);
    const HttpResponse response = get(m_server.url("/slow"));
    EXPECT_FALSE(response.succeeded);
    EXPECT_EQ(response.status, 0);
    EXPECT_NE(response.errorText.find("timed out"), std::string::npos) << response.errorText;
}

TEST_F(HttpClientTest, CompletionNeverArrivesInTheSendingFrame) {
    int calls = 0;
    HttpRequest request;
    request.url = "gopher://127.0.0.1/"; // refused without any transfer: ready at once
    request.callback = [&](const HttpResponse&) { ++calls; };
    m_client->send(request);
    // A request counts as pending from send() until its callback has run, even when its response
    // is ready at once.
    EXPECT_EQ(m_client->pendingCount(), 1u);
    // This dispatch stands for the sending frame: it must pass over the response although it is
    // ready. The next one delivers it.
    EXPECT_EQ(m_client->dispatchCompleted(), 0u);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(m_client->dispatchCompleted(), 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_client->pendingCount(), 0u);
}

TEST_F(HttpClientTest, ManyRequestsAreEachDeliveredOnce) {
    std::map<std::string, int> calls;
    constexpr int kRequests = 24;
    for (int i = 0; i < kRequests; ++i) {
        HttpRequest request;
        // Spreads three kinds evenly, 8 of each over 24 requests: a remainder of 0 goes to the
        // echo, 1 to the failing path and 2 to a data URL that does not involve the server.
        request.url = i % 3 == 2 ? "data:text/plain,x" : m_server.url(i % 3 ? "/fail" : "/echo");
        request.tag = std::to_string(i);
        request.callback = [&calls](const HttpResponse& response) { ++calls[response.tag]; };
        m_client->send(request);
    }
    // Exact although some transfers may have ended already, because nothing has been dispatched
    // yet.
    EXPECT_EQ(m_client->pendingCount(), static_cast<std::size_t>(kRequests));
    EXPECT_EQ(deliver(*m_client, kRequests), static_cast<std::size_t>(kRequests));
    // Leaves time for a stray second completion to show up in one more dispatch.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m_client->dispatchCompleted(), 0u);
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kRequests));
    for (const auto& [tag, count] : calls) {
        EXPECT_EQ(count, 1) << "tag " << tag;
    }
    EXPECT_EQ(m_client->pendingCount(), 0u);
}

TEST_F(HttpClientTest, ShuttingDownCancelsTransfersInFlight) {
    bool called = false;
    HttpRequest request;
    request.url = m_server.url("/slow");
    request.callback = [&](const HttpResponse&) { called = true; };
    // Uses the shared client, not the fixture's own, because destroyInstance() acts on the shared
    // one.
    HttpClient::getInstance()->send(request);
    // Without this wait the client could be destroyed before the request reached the server, and
    // the test would not cover a transfer in flight.
    ASSERT_TRUE(m_server.waitForSlowRequest());
    HttpClient::destroyInstance();
    // The client did not wait for the reply: the server is still holding it.
    EXPECT_EQ(m_server.slowRequestsLeft(), 0);
    EXPECT_FALSE(called);
}

TEST_F(HttpClientTest, TraceNamesRequestsButNeverTheirHeadersOrBody) {
    TraceCapture trace;
    LogCapture log;
    // The number set here must appear on each of the lines expected below.
    engine::Trace::setFrame(5);
    HttpRequest request;
    request.type = HttpRequest::Type::Post;
    request.url = m_server.url("/echo");
    request.headers = {"Authorization: Basic c2VjcmV0OnBhc3M="};
    request.body = "password=hunter2";
    request.tag = "login";
    m_client->send(request);
    // Keeps the method, headers and body of the first request, so a refused request is checked for
    // leaks as well.
    request.url = "file:///x";
    request.tag = "bad";
    m_client->send(request);
    EXPECT_EQ(deliver(*m_client, 2), 2u);
    const std::vector<std::string> sent = {
        R"({"frame":5,"event":"http","method":"POST","url":")" + m_server.url("/echo") +
            R"(","tag":"login"})",
        R"({"frame":5,"event":"http","method":"POST","url":"file:///x","tag":"bad"})",
    };
    EXPECT_EQ(trace.eventLines("http"), sent);
    std::vector<std::string> done = trace.eventLines("http-done");
    // The two transfers end independently and may be delivered in separate dispatches, so the
    // lines are put in a fixed order before comparing. Sends are traced in the order of the calls
    // and need no sorting.
    std::sort(done.begin(), done.end());
    const std::vector<std::string> expectedDone = {
        R"({"frame":5,"event":"http-done","tag":"bad","status":0,"ok":false})",
        R"({"frame":5,"event":"http-done","tag":"login","status":200,"ok":true})",
    };
    EXPECT_EQ(done, expectedDone);
    // Looks through the whole trace and not just the two events above, so a leak in another event
    // fails too.
    for (const std::string& line : trace.lines()) {
        EXPECT_EQ(line.find("c2VjcmV0"), std::string::npos) << line;
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    }
}

TEST_F(HttpClientTest, AThrowingCallbackIsLoggedAndDoesNotStopOthers) {
    LogCapture log;
    int later = 0;
    HttpRequest throwing;
    throwing.url = "file:///x";
    throwing.tag = "throws";
    throwing.callback = [](const HttpResponse&) { throw std::runtime_error("bad reply"); };
    m_client->send(throwing);
    // A copy, so it goes to the same refused URL; the tag and the throwing callback are replaced
    // below. Being sent second, it shows that delivery goes on after the exception.
    HttpRequest next = throwing;
    next.tag = "next";
    next.callback = [&](const HttpResponse&) { ++later; };
    m_client->send(next);
    // The completion whose callback threw is counted as delivered too.
    EXPECT_EQ(deliver(*m_client, 2), 2u);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(log.count("bad reply"), 1);
}

// The delivery delay as the runner uses it: the shared client, its frames
// run by the director, each stamped on the trace with its number.
class HttpClientDelayTest : public HttpClientTest {
protected:
    // The shared client and the director outlive a single test, so both start anew here. Tests
    // that expect absolute frame numbers rely on the count beginning at 0.
    HttpClientDelayTest() {
        HttpClient::destroyInstance();
        engine::Director::reset();
        client().setSettings(fastSettings());
    }
    ~HttpClientDelayTest() override {
        // Runs before the base fixture is torn down, so the shared client is gone while the server
        // still answers.
        HttpClient::destroyInstance();
        engine::Director::reset();
    }

    static HttpClient& client() { return *HttpClient::getInstance(); }
    // The frame running now, or the next one to run between frames.
    static std::uint64_t frame() { return engine::Director::getInstance()->getTotalFrames(); }
    static void runFrame() {
        // Must come before the loop, which moves the count on: the trace has to carry the number
        // of the frame about to run.
        engine::Trace::setFrame(frame());
        engine::Director::getInstance()->mainLoop(1 / 60.f);
    }
    // Releases the slow handler shortly after its request has arrived, so
    // that the frame it is due in finds the transfer still open.
    std::thread releaseSlowRequestSoon() {
        // The thread uses the fixture, so the test must join it before it ends. If no slow request
        // arrives within 5 s, it releases the handler all the same.
        return std::thread([this] {
            m_server.waitForSlowRequest();
            std::this_thread::sleep_for(50ms);
            m_server.release();
        });
    }
};

// Each row sends one request and says how many frames later it must arrive.
struct DelayRow {
    const char* reason;
    std::uint64_t delay;
    bool sentInsideAFrame; // from a completion callback, after the frame's delivery
    std::uint64_t framesLater;
};

TEST_F(HttpClientDelayTest, ACompletionArrivesExactlyTheDelayAfterItsSendingFrame) {
    const std::vector<DelayRow> rows = {
        {"sent between frames, as input and the launch are", 3, false, 3},
        {"sent inside a frame, once that frame's delivery is over", 3, true, 3},
        {"one frame", 1, false, 1},
        {"one frame from inside a frame", 1, true, 1},
        {"zero counts as one: never the sending frame", 0, false, 1},
        {"zero from inside a frame", 0, true, 1},
    };
    for (const DelayRow& row : rows) {
        SCOPED_TRACE(row.reason);
        // The setting stays on the shared client, so each row sets its own.
        client().setDeliveryDelay(row.delay);
        std::optional<std::uint64_t> sentIn;
        std::optional<std::uint64_t> arrivedIn;
        std::string body;
        const auto sendMeasured = [&] {
            HttpRequest request;
            request.url = m_server.url("/echo");
            request.callback = [&](const HttpResponse& response) {
                arrivedIn = frame();
                body = response.body;
            };
            sentIn = frame();
            client().send(std::move(request));
        };
        // To send from inside a frame, a request that is refused at once goes first, and its
        // callback sends the measured one. With a delay of 3, the first is sent in frame 0 and
        // arrives in 3, and the measured one then arrives in 6. That takes seven frames of the
        // twelve the loop allows.
        if (row.sentInsideAFrame) {
            HttpRequest first;
            first.url = "gopher://127.0.0.1/"; // refused at once
            first.callback = [&](const HttpResponse&) { sendMeasured(); };
            client().send(std::move(first));
        } else {
            sendMeasured();
        }
        // The pauses let the transfer end long before it is due.
        for (int i = 0; i < 12 && !arrivedIn; ++i) {
            runFrame();
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(sentIn && arrivedIn);
        // Compares the difference, because the frame count runs on from row to row.
        EXPECT_EQ(*arrivedIn - *sentIn, row.framesLater);
        EXPECT_EQ(body, "GET ");
        EXPECT_EQ(client().pendingCount(), 0u);
    }
}

TEST_F(HttpClientDelayTest, TheFrameAnOpenTransferIsDueInWaitsForIt) {
    client().setDeliveryDelay(2);
    std::optional<std::uint64_t> arrivedIn;
    HttpResponse got;
    HttpRequest request;
    request.url = m_server.url("/slow");
    request.callback = [&](const HttpResponse& response) {
        arrivedIn = frame();
        got = response;
    };
    client().send(request);
    std::thread releaser = releaseSlowRequestSoon();
    runFrame();
    runFrame();
    // Sent before frame 0 with a delay of 2, so the two frames run so far, 0 and 1, must not
    // deliver it.
    EXPECT_FALSE(arrivedIn);
    // Frame 2, in which the response is due. It has to block until the releaser lets the server
    // answer; a frame that did not wait would leave arrivedIn empty.
    runFrame();
    releaser.join();
    EXPECT_EQ(arrivedIn, 2u);
    EXPECT_TRUE(got.succeeded) << got.errorText;
    EXPECT_EQ(got.body, "late");
}

TEST_F(HttpClientDelayTest, ATransferOpenAtItsTimeoutArrivesAsTheFailureItIs) {
    HttpClient::Settings settings = fastSettings();
    settings.totalTimeoutSeconds = 1;
    client().setSettings(settings);
    client().setDeliveryDelay(2);
    std::optional<std::uint64_t> arrivedIn;
    HttpResponse got;
    HttpRequest request;
    request.url = m_server.url("/slow"); // held longer than the timeout
    request.callback = [&](const HttpResponse& response) {
        arrivedIn = frame();
        got = response;
    };
    client().send(request);
    runFrame();
    runFrame();
    EXPECT_FALSE(arrivedIn);
    // Frame 2 blocks again, this time until the 1 s timeout ends the transfer, and then delivers
    // the failure in the frame where a success would have come.
    runFrame();
    EXPECT_EQ(arrivedIn, 2u);
    EXPECT_FALSE(got.succeeded);
    EXPECT_EQ(got.status, 0);
    EXPECT_NE(got.errorText.find("timed out"), std::string::npos) << got.errorText;
    // The handler holds its reply for 3 s, so at the 1 s timeout it must still be waiting.
    EXPECT_EQ(m_server.slowRequestsLeft(), 0) << "the server never answered";
}

TEST_F(HttpClientDelayTest, CompletionsDueInOneFrameArriveInTheOrderSent) {
    TraceCapture trace;
    client().setDeliveryDelay(1);
    std::vector<std::string> arrived;
    // The slow one ends last and the refused one first, each on its own.
    for (const auto& [tag, url] :
         std::vector<std::pair<std::string, std::string>>{{"slow", m_server.url("/slow")},
                                                          {"echo", m_server.url("/echo")},
                                                          {"refused", "gopher://127.0.0.1/"},
                                                          {"fail", m_server.url("/fail")}}) {
        HttpRequest request;
        request.url = url;
        request.tag = tag;
        request.callback = [&](const HttpResponse& response) { arrived.push_back(response.tag); };
        // All four are sent before frame 0 with a delay of 1, so all are due in frame 1.
        client().send(std::move(request));
    }
    std::thread releaser = releaseSlowRequestSoon();
    runFrame();
    std::this_thread::sleep_for(20ms); // the fast ones end before they are due
    runFrame();
    releaser.join();
    // The order of sending, not of ending: the refused request was ready first and still comes
    // third, behind the slow one that the frame had to wait for.
    EXPECT_EQ(arrived, (std::vector<std::string>{"slow", "echo", "refused", "fail"}));
    const std::vector<std::string> done = {
        R"({"frame":1,"event":"http-done","tag":"slow","status":200,"ok":true})",
        R"({"frame":1,"event":"http-done","tag":"echo","status":200,"ok":true})",
        R"({"frame":1,"event":"http-done","tag":"refused","status":0,"ok":false})",
        R"({"frame":1,"event":"http-done","tag":"fail","status":500,"ok":false})",
    };
    // Compared without sorting, as the trace must show the same order, each line stamped with
    // frame 1.
    EXPECT_EQ(trace.eventLines("http-done"), done);
}

} // namespace
