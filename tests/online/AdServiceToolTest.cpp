#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "OnlineTestSupport.hpp"

extern char** environ;

namespace {

using onlinetest::TempDir;

// The ad-service program run as a child, its first stdout line read; its
// standard error goes to errFile when one is given.
class AdServiceProcess {
public:
    AdServiceProcess(const std::vector<std::string>& args, const char* credential,
                     const std::string& errFile = "") {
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
        if (!errFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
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

// Options the service cannot run with: it says why and exits 2 without
// listening, or, asked for help, prints its usage and exits 0.
TEST(AdServiceToolTest, AnswersItsOptionsWithUsageAndStatus) {
    TempDir dir;
    dir.write("reply.json", "{}");
    const std::string reply = dir.file("reply.json");
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* firstLine; // of standard output
        const char* message;   // in standard error
        const char* reason;
    };
    const Row rows[] = {
        {{"--help"}, 0, "usage: ad-service --port N", "", "help is no option missing a value"},
        {{"-h"}, 0, "usage: ad-service --port N", "", "the short form"},
        {{"--port", "0", "--reply", reply, "--images", dir.path(), "--credential-env"},
         2,
         "",
         "--credential-env needs a value",
         "the value left out at the end"},
        {{"--port", "--reply", reply, "--images", dir.path(), "--credential-env",
          "AD_TEST_CREDENTIAL"},
         2,
         "",
         "--port needs a value, not the option --reply",
         "the next option is no port"},
        {{"--verbose"}, 2, "", "unknown option --verbose", "unknown, not 'missing value'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const std::string err = dir.file("stderr");
        AdServiceProcess service(row.args, "user:pw", err);
        EXPECT_EQ(service.exitStatus(), row.status);
        EXPECT_EQ(service.firstLine().rfind(row.firstLine, 0), 0u) << service.firstLine();
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(row.message), std::string::npos) << text.str();
    }
}

// A second service on a port that one already serves would share its
// logins with it; it must refuse, naming the port, and exit 2.
TEST(AdServiceToolTest, RefusesAPortAlreadyServed) {
    TempDir dir;
    dir.write("reply.json", "{}");
    const auto args = [&](const std::string& port) {
        return std::vector<std::string>{
            "--port",   port,       "--reply",          dir.file("reply.json"),
            "--images", dir.path(), "--credential-env", "AD_TEST_CREDENTIAL"};
    };
    AdServiceProcess first(args("0"), "user:pw");
    ASSERT_EQ(first.firstLine().rfind("listening on 127.0.0.1:", 0), 0u) << first.firstLine();
    const std::string port = std::to_string(first.port());

    AdServiceProcess second(args(port), "user:pw", dir.file("stderr"));
    // One that listens is stopped when it goes out of scope.
    ASSERT_EQ(second.firstLine(), "") << "it must not claim to listen";
    EXPECT_EQ(second.exitStatus(), 2);
    std::ifstream in(dir.file("stderr"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("127.0.0.1:" + port + ": the port is already in use"),
              std::string::npos)
        << text.str();

    httplib::Client client("127.0.0.1", first.port());
    auto login =
        client.Post("/trivo/post/post_android.php", "pn=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 401) << "the first service still answers";
}

// The same in one process, where the tests start their services.
TEST(AdServiceToolTest, ServiceObjectsDoNotShareAPort) {
    adservice::AdService first("user:pw", ".");
    const int port = first.start(0);
    ASSERT_GT(port, 0);
    adservice::AdService second("user:pw", ".");
    EXPECT_EQ(second.start(port), -1);
}

} // namespace
