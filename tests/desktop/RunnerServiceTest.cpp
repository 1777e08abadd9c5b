// The runner against the reference ad service over real HTTP on 127.0.0.1:
// the login configures every ad kind, the images land in the data directory,
// and the credential never shows in the output.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <spawn.h>

#include "RunnerProcess.hpp"

extern char** environ;

namespace {

using runner_test::Outcome;

constexpr const char* kCredential = "maker:s3cret-pass";
// Base64 of the credential, as it travels in the Authorization header.
constexpr const char* kCredentialBase64 = "bWFrZXI6czNjcmV0LXBhc3M=";

// tools/ad-service as a child process, serving the example reply.
class AdService {
public:
    AdService() {
        ::setenv("TELLUMBO_TEST_SERVICE_CREDENTIAL", kCredential, 1);
        const std::string example = std::string(TELLUMBO_SOURCE_DIR) + "/tools/ad-service/example";
        std::vector<std::string> args = {TELLUMBO_AD_SERVICE,
                                         "--port",
                                         "0",
                                         "--reply",
                                         example + "/reply.json",
                                         "--images",
                                         example,
                                         "--credential-env",
                                         "TELLUMBO_TEST_SERVICE_CREDENTIAL"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn(&m_pid, TELLUMBO_AD_SERVICE, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = ::fdopen(out[0], "r");
        char line[256] = {};
        if (m_out && std::fgets(line, sizeof line, m_out)) {
            const std::string text = line;
            const auto colon = text.rfind(':');
            if (text.rfind("listening on 127.0.0.1:", 0) == 0 && colon != std::string::npos)
                m_url = "http://127.0.0.1:" + std::to_string(std::stoi(text.substr(colon + 1)));
        }
    }
    ~AdService() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out)
            std::fclose(m_out);
        ::unsetenv("TELLUMBO_TEST_SERVICE_CREDENTIAL");
    }
    [[nodiscard]] const std::string& url() const { return m_url; }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    std::string m_url;
};

using RunnerServiceTest = runner_test::RunnerProcessFixture;

TEST_F(RunnerServiceTest, LoginConfiguresEveryAdKindWithoutShowingTheCredential) {
    AdService service;
    ASSERT_FALSE(service.url().empty()) << "the ad service did not start";
    ::setenv("TELLUMBO_SERVICE_CREDENTIAL", kCredential, 1);
    // Headless frames take microseconds while the transfers take real time,
    // so the run is long in frames. On the title the house ad comes up once
    // its image is in; its close button is at the centre + (265, 205) for the
    // example's 1040 × 800 image shown at half size. Then start leads to the
    // stage map, where banners rotate.
    const Outcome o =
        run({"--headless", "--seed", "1", "--epoch", "100000", "--lang", "ja", "--start", "title",
             "--service", service.url(), "--frames", "200000", "--trace", "-", "--script", "-"},
            "190000 tap 585 685\n190100 tap 320 500\n");
    ::unsetenv("TELLUMBO_SERVICE_CREDENTIAL");
    ASSERT_EQ(o.status, 0) << o.err;

    for (const char* file : {"houseads.png", "iconads0.png", "iconads1.png"})
        EXPECT_TRUE(std::filesystem::exists(m_dir / "data" / file)) << file;

    bool loginSent = false, loginDone = false;
    std::set<std::string> downloads, configured, shown;
    for (const auto& e : lines(o.out)) {
        const std::string event = e["event"];
        if (event == "http") {
            if (e["tag"] == "TRIVO")
                loginSent = e["method"] == "POST";
            else
                downloads.insert(e["url"].get<std::string>());
        } else if (event == "http-done" && e["tag"] == "TRIVO") {
            loginDone = e["ok"] == true;
        } else if (event == "ads") {
            if (e["op"] == "config")
                configured.insert(e["plugin"].get<std::string>());
            if (e["op"] == "show")
                shown.insert(e["plugin"].get<std::string>());
        }
    }
    EXPECT_TRUE(loginSent);
    EXPECT_TRUE(loginDone);
    EXPECT_EQ(downloads.size(), 3u) << "the house image and two icons";
    EXPECT_TRUE(configured.count("AdsAdmob"));
    EXPECT_TRUE(configured.count("AdsNend"));
    EXPECT_FALSE(shown.empty()) << "a banner was drawn on the stage map";

    for (const std::string* text : {&o.out, &o.err}) {
        EXPECT_EQ(text->find(kCredential), std::string::npos);
        EXPECT_EQ(text->find("s3cret"), std::string::npos);
        EXPECT_EQ(text->find(kCredentialBase64), std::string::npos);
    }
}

} // namespace
