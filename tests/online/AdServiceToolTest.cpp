/*
 * Runs the ad-service program as a child process and checks it from outside: by the first line it
 * prints, its answers over HTTP, its exit status and its standard error. A test writes the reply
 * and images into a temporary folder and hands their paths over on the command line. A service
 * started with port 0 is given a free port by the system, so the test takes the number from the
 * running service before it connects. The last test needs no child: it starts two service objects
 * inside the test program.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "OnlineTestSupport.hpp"
#include "tests/support/AdServiceProcess.hpp"

namespace {

using onlinetest::TempDir;

// The ad-service program run as a child with `args`, the credential (if
// any) in AD_TEST_CREDENTIAL; its standard error goes to errFile when one is
// given.
testsupport::AdServiceProcess startService(const std::vector<std::string>& args,
                                           const char* credential,
                                           const std::string& errFile = "") {
    std::vector<std::string> environment;
    // A null credential adds no variable at all, which is not the same as an empty one.
    if (credential != nullptr)
        environment.push_back(std::string("AD_TEST_CREDENTIAL=") + credential);
    return testsupport::AdServiceProcess(TELLUMBO_AD_SERVICE_PATH, args, environment, errFile);
}

TEST(AdServiceToolProcessTest, ServesTheLoginAndTheNamedImages) {
    TempDir dir;
    // The reply names the picture as /img/house, while the file and the request for it end in
    // -hd.png; ${SERVICE} becomes the service's own address when the reply is sent.
    dir.write("reply.json", R"({"USERID": 1, "HOUSEAD": {"IMG_URL": "${SERVICE}/img/house"}})");
    dir.write("house-hd.png", "PNG BYTES");
    dir.write("secret.txt", "not named by the reply");
    auto service = startService({"--port", "0", "--reply", dir.file("reply.json"), "--images",
                                 dir.path(), "--credential-env", "AD_TEST_CREDENTIAL"},
                                "user:pw");
    // rfind with position 0 matches only at the start of the line, so this asks for a prefix; the
    // port number after it varies.
    ASSERT_EQ(service.firstLine().rfind("listening on 127.0.0.1:", 0), 0u) << service.firstLine();

    httplib::Client client("127.0.0.1", service.port());
    const char* path = "/trivo/post/post_android.php";
    auto refused = client.Post(path, "pn=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    // The client keeps the login for the requests that follow, so the 404s below come from the
    // paths and not from a missing login.
    client.set_basic_auth("user", "pw");
    auto login = client.Post(path, "pn=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200);
    const std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    EXPECT_EQ(login->body, R"({"USERID": 1, "HOUSEAD": {"IMG_URL": ")" + base + R"(/img/house"}})");
    // One letter more than the login's path: a match by prefix would answer it.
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

TEST(AdServiceToolProcessTest, RefusesToRunWithoutItsCredential) {
    TempDir dir;
    dir.write("reply.json", "{}");
    // The variable named here is not the one startService can set, and with a null credential it
    // sets none.
    auto service = startService({"--port", "0", "--reply", dir.file("reply.json"), "--images",
                                 dir.path(), "--credential-env", "AD_TEST_CREDENTIAL_UNSET"},
                                nullptr);
    EXPECT_EQ(service.firstLine(), "");
    EXPECT_EQ(service.exitStatus(), 2);
}

// Options the service cannot run with: it says why and exits 2 without
// listening, or, asked for help, prints its usage and exits 0.
TEST(AdServiceToolProcessTest, AnswersItsOptionsWithUsageAndStatus) {
    TempDir dir;
    dir.write("reply.json", "{}");
    const std::string reply = dir.file("reply.json");
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* firstLine; // of standard output
        // An empty message is found in any text, so the help rows ask nothing of standard error.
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
        // Every row gets a credential, so a refusal comes from the options and not from its
        // absence.
        auto service = startService(row.args, "user:pw", err);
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
TEST(AdServiceToolProcessTest, RefusesAPortAlreadyServed) {
    TempDir dir;
    dir.write("reply.json", "{}");
    const auto args = [&](const std::string& port) {
        return std::vector<std::string>{
            "--port",   port,       "--reply",          dir.file("reply.json"),
            "--images", dir.path(), "--credential-env", "AD_TEST_CREDENTIAL"};
    };
    auto first = startService(args("0"), "user:pw");
    ASSERT_EQ(first.firstLine().rfind("listening on 127.0.0.1:", 0), 0u) << first.firstLine();
    const std::string port = std::to_string(first.port());

    // Same arguments but for the port: the second asks by number for the one the system gave the
    // first.
    auto second = startService(args(port), "user:pw", dir.file("stderr"));
    // One that listens is stopped when it goes out of scope.
    ASSERT_EQ(second.firstLine(), "") << "it must not claim to listen";
    EXPECT_EQ(second.exitStatus(), 2);
    std::ifstream in(dir.file("stderr"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("127.0.0.1:" + port + ": the port is already in use"),
              std::string::npos)
        << text.str();

    // This client sends no login, so 401 is the right answer here and shows that the service still
    // checks its callers.
    httplib::Client client("127.0.0.1", first.port());
    auto login =
        client.Post("/trivo/post/post_android.php", "pn=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 401) << "the first service still answers";
}

// The same in one process, where the tests start their services.
TEST(AdServiceToolProcessTest, ServiceObjectsDoNotShareAPort) {
    // start answers the port it listens on, or -1 when it cannot; first stays in scope, so its
    // port is still taken when second asks for it.
    adservice::AdService first("user:pw", ".");
    const int port = first.start(0);
    ASSERT_GT(port, 0);
    adservice::AdService second("user:pw", ".");
    EXPECT_EQ(second.start(port), -1);
}

} // namespace
