#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "OnlineTestSupport.hpp"

extern char** environ;

namespace {

using onlinetest::TempDir;

// The ad-service program run as a child, its first stdout line read.
class AdServiceProcess {
public:
    AdServiceProcess(const std::vector<std::string>& args, const char* credential) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        if (credential != nullptr) {
            env.push_back(std::string("AD_TEST_CREDENTIAL=") + credential);
        }
        std::vector<char*> argv{const_cast<char*>(TELLUMBO_AD_SERVICE_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        EXPECT_EQ(posix_spawn(&m_pid, TELLUMBO_AD_SERVICE_PATH, &actions, nullptr, argv.data(),
                              envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = fdopen(out[0], "r");
        char line[256] = {};
        if (m_out != nullptr && std::fgets(line, sizeof line, m_out) != nullptr) {
            m_firstLine = line;
        }
    }

    ~AdServiceProcess() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out != nullptr) {
            std::fclose(m_out);
        }
    }

    [[nodiscard]] const std::string& firstLine() const { return m_firstLine; }
    [[nodiscard]] int port() const {
        const auto colon = m_firstLine.rfind(':');
        return colon == std::string::npos ? -1 : std::stoi(m_firstLine.substr(colon + 1));
    }
    int exitStatus() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    std::string m_firstLine;
    bool m_exited = false;
};

TEST(AdServiceToolTest, ServesTheLoginAndTheNamedImages) {
    TempDir dir;
    dir.write("reply.json", R"({"USERID": 1, "HOUSEAD": {"IMG_URL": "${SERVICE}/img/house"}})");
    dir.write("house-hd.png", "PNG BYTES");
    dir.write("secret.txt", "not named by the reply");
    AdServiceProcess service({"--port", "0", "--reply", dir.file("reply.json"), "--images",
                              dir.path(), "--credential-env", "AD_TEST_CREDENTIAL"},
                             "user:pw");
    ASSERT_EQ(service.firstLine().rfind("listening on 127.0.0.1:", 0), 0u) << service.firstLine();

    httplib::Client client("127.0.0.1", service.port());
    const char* path = "/trivo/post/post_android.php";
    auto refused = client.Post(path, "pn=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    client.set_basic_auth("user", "pw");
    auto login = client.Post(path, "pn=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200);
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    EXPECT_EQ(login->body, R"({"USERID": 1, "HOUSEAD": {"IMG_URL": ")" + base + R"(/img/house"}})");
    EXPECT_EQ(client.Post("/trivo/post/post_android.phpx", "", "text/plain")->status, 404);

    struct Row {
        const char* path;
        int status;
    };
    const Row rows[] = {
        {"/img/house-hd.png", 200},  // named by the reply, with the -hd.png rule
        {"/img/secret.txt", 404},    // in the folder, not named
        {"/img/../reply.json", 404}, // no way out of the names
        {"/img/house", 404},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto image = client.Get(row.path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, row.status);
        if (row.status == 200) {
            EXPECT_EQ(image->body, "PNG BYTES");
        }
    }
}

TEST(AdServiceToolTest, RefusesToRunWithoutItsCredential) {
    TempDir dir;
    dir.write("reply.json", "{}");
    AdServiceProcess service({"--port", "0", "--reply", dir.file("reply.json"), "--images",
                              dir.path(), "--credential-env", "AD_TEST_CREDENTIAL_UNSET"},
                             nullptr);
    EXPECT_EQ(service.firstLine(), "");
    EXPECT_EQ(service.exitStatus(), 2);
}

} // namespace
