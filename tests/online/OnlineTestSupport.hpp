#pragma once

// Shared pieces of the online service tests: a host stand-in that records
// calls, PNG bytes, the reference login service, and a fixture that resets
// the engine around each test and drives frames.

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.hpp"
#include "engine/Clock.hpp"
#include "engine/Director.hpp"
#include "engine/HostAccess.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "online/AppSettings.hpp"
#include "tests/engine/ImageTestSupport.hpp"
#include "tests/support/EngineFixture.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TraceCapture.hpp"
#include "tools/ad-service/AdService.hpp"

namespace onlinetest {

inline constexpr const char* kCredential = "tellumbo-test:s3cret-Pa55";
inline constexpr std::time_t kEpoch = 1'700'000'000;

using TempDir = testsupport::TempDir;

// The host application's stand-in: texts by method name, a set of installed
// URL schemes, and every call in order.
class FakeHost : public engine::HostAccess {
public:
    struct Call {
        std::string method;
        std::vector<std::string> args; // every argument as text
    };

    FakeHost() { install(this); }
    ~FakeHost() override { install(nullptr); }

    void setText(const std::string& method, const std::string& text) { m_texts[method] = text; }
    void setInstalled(const std::string& scheme) { m_installed.insert(scheme); }

    [[nodiscard]] const std::vector<Call>& calls() const { return m_calls; }
    [[nodiscard]] std::vector<Call> callsOf(const std::string& method) const {
        std::vector<Call> found;
        for (const Call& call : m_calls) {
            if (call.method == method) {
                found.push_back(call);
            }
        }
        return found;
    }
    [[nodiscard]] std::vector<std::string> methodsSince(std::size_t first) const {
        std::vector<std::string> methods;
        for (std::size_t i = first; i < m_calls.size(); ++i) {
            methods.push_back(m_calls[i].method);
        }
        return methods;
    }
    void clear() { m_calls.clear(); }

protected:
    engine::HostResult invokeStatic(const char*, const char* method, const char* signature,
                                    const std::vector<engine::HostArg>& args) override {
        Call call{method, {}};
        for (const engine::HostArg& arg : args) {
            switch (arg.kind()) {
            case engine::HostArg::Kind::String:
                call.args.push_back(arg.text());
                break;
            case engine::HostArg::Kind::Int:
                call.args.push_back(std::to_string(arg.integer()));
                break;
            case engine::HostArg::Kind::Bool:
                call.args.push_back(arg.boolean() ? "true" : "false");
                break;
            case engine::HostArg::Kind::Float:
                call.args.push_back(std::to_string(arg.real()));
                break;
            }
        }
        m_calls.push_back(call);

        engine::HostResult result;
        result.found = true;
        resultKind(signature, result.kind);
        if (call.method == "isAppInstalled") {
            result.boolean = !call.args.empty() && m_installed.count(call.args[0]) > 0;
        }
        const auto text = m_texts.find(call.method);
        if (text != m_texts.end()) {
            result.text = text->second;
        }
        return result;
    }

private:
    std::map<std::string, std::string> m_texts;
    std::set<std::string> m_installed;
    std::vector<Call> m_calls;
};

// A valid RGB PNG of the given size.
inline std::string makePng(int width, int height) {
    return imagetest::encodePng(static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height));
}

// Every test starts from a fresh process state: its own writable directory
// and store, no scene, no plug-ins, a pinned clock, an English device, the
// host stand-in and a running reference service that expects kCredential.
class OnlineFixture : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine::Clock::setEpoch(kEpoch);
        engine::Application::setCurrentLanguage("en");
        AppSettings::instance().resetToDefaults();
        m_host = std::make_unique<FakeHost>();
        m_service = std::make_unique<adservice::AdService>(kCredential, m_images.path());
        ASSERT_GT(m_service->start(0), 0);
        AppSettings::instance().set(AppSettings::kServiceBaseUrl, m_service->baseUrl());
        AppSettings::instance().set(AppSettings::kServiceCredential, kCredential);
    }

    void TearDown() override {
        // Objects under test first: they hand plug-ins, requests and the
        // store back to the engine, taken down after them, and the engine's
        // requests end before the service goes.
        releaseObjects();
        EngineFixture::TearDown();
        m_service.reset();
        m_host.reset();
        AppSettings::instance().resetToDefaults();
    }

    // Destroys what the test made (overridden by fixtures that own objects).
    virtual void releaseObjects() {}

    // Runs frames until `done` holds; false when it never did.
    static bool pumpUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (done()) {
                return true;
            }
            engine::Director::getInstance()->mainLoop(1 / 60.f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // Runs frames until every request handed to the HTTP client is delivered.
    static bool pumpHttp() {
        return pumpUntil([] { return engine::HttpClient::getInstance()->pendingCount() == 0; });
    }

    static engine::KeyValueStore& store() { return *engine::KeyValueStore::getInstance(); }

    TempDir m_images;
    std::unique_ptr<FakeHost> m_host;
    std::unique_ptr<adservice::AdService> m_service;
};

} // namespace onlinetest
