// The longest frame while a login reply as large as the HTTP client accepts
// (8 MiB) is delivered, for the shapes a hostile service can give it: one long
// string, many members, deep nesting within the reader's limit. Each
// iteration is one login against the stand-in service on the loopback; its
// time is that of the slowest frame from the request to the completion, so
// the figure to hold against the frame budget (16 ms) is the "longest_ms"
// counter. The log and the trace are on with sinks that drop their lines,
// as in a traced run, and a credential is set, so masking does its work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "online/ApplicationLogin.hpp"
#include "tools/ad-service/AdService.hpp"

namespace {

constexpr std::size_t kReplyBytes = 8u << 20;
constexpr const char* kCredential = "bench-user:bench-Pa55w0rd";

// Trailing spaces bring every shape to exactly the cap: JSON allows them.
std::string padded(std::string text) {
    text.resize(kReplyBytes, ' ');
    return text;
}

std::string longString() {
    const std::string open = R"({"TEXT":")";
    const std::string close = "\"}";
    return padded(open + std::string(kReplyBytes - open.size() - close.size() - 1, 'a') + close);
}

// The long string in a member the login uses and logs: the dialog ad's text.
std::string longUsedString() {
    const std::string open =
        R"({"DIALOGAD":{"URL_SCHEME":"s","LINK_URL":"l","FREQUENCY":1,"TEXT":")";
    const std::string close = "\"}}";
    return padded(open + std::string(kReplyBytes - open.size() - close.size() - 1, 'a') + close);
}

std::string manyMembers() {
    std::string text = "{";
    char member[32];
    for (int n = 0;; ++n) {
        const int length = std::snprintf(member, sizeof member, "\"m%07d\":%d,", n, n % 10);
        if (text.size() + static_cast<std::size_t>(length) + 16 > kReplyBytes) {
            break;
        }
        text.append(member, static_cast<std::size_t>(length));
    }
    text += "\"end\":0}";
    return padded(std::move(text));
}

// Arrays 250 deep inside {"n":[…]}, one after the other.
std::string deepNesting() {
    constexpr int kDepth = 250;
    const std::string chunk = std::string(kDepth, '[') + std::string(kDepth, ']') + ",";
    std::string text = R"({"n":[)";
    while (text.size() + chunk.size() + 8 < kReplyBytes) {
        text += chunk;
    }
    text += "0]}";
    return padded(std::move(text));
}

class Service {
public:
    Service() : m_service(kCredential, dataDir().string()) {
        m_service.start(0);
        AppSettings::instance().set(AppSettings::kServiceBaseUrl, m_service.baseUrl());
        AppSettings::instance().set(AppSettings::kServiceCredential, kCredential);
        engine::FileUtils::getInstance()->setWritablePath(dataDir().string() + "/");
        engine::Log::setSink([](const std::string&) {});
        engine::Trace::setSink([](const std::string&) {});
    }
    ~Service() {
        engine::HttpClient::destroyInstance();
        engine::KeyValueStore::destroyInstance();
        engine::Trace::setSink({});
        engine::Log::setSink({});
        std::filesystem::remove_all(dataDir());
    }

    adservice::AdService& get() { return m_service; }

private:
    static std::filesystem::path dataDir() {
        static const std::filesystem::path dir = [] {
            auto path = std::filesystem::temp_directory_path() /
                        ("tellumbo-login-bench-" + std::to_string(::getpid()));
            std::filesystem::create_directories(path);
            return path;
        }();
        return dir;
    }

    adservice::AdService m_service;
};

void deliveredReply(benchmark::State& state, std::string (*shape)()) {
    Service service;
    service.get().setReplyText(shape());
    AdvertisementManager manager;
    double longest = 0;
    for (auto _ : state) {
        ApplicationLogin login;
        login.init(&manager);
        login.login();
        double slowest = 0;
        while (login.isRequestInFlight()) {
            const auto start = std::chrono::steady_clock::now();
            engine::Director::getInstance()->mainLoop(1 / 60.f);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            slowest = std::max(slowest, took.count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!login.isReplyProcessed()) {
            state.SkipWithError("the reply was not applied");
            break;
        }
        state.SetIterationTime(slowest);
        longest = std::max(longest, slowest);
    }
    state.counters["longest_ms"] = longest * 1000;
}

} // namespace

BENCHMARK_CAPTURE(deliveredReply, longString, longString)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);
BENCHMARK_CAPTURE(deliveredReply, longUsedString, longUsedString)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);
BENCHMARK_CAPTURE(deliveredReply, manyMembers, manyMembers)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);
BENCHMARK_CAPTURE(deliveredReply, deepNesting, deepNesting)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

BENCHMARK_MAIN();
