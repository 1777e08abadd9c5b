// The runner as a whole process: exit statuses, messages, and the trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class RunnerProcessTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("tellumbo-runner-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the runner with a fresh data directory, no display and `input` on
    // standard input.
    Outcome run(std::vector<std::string> args, const std::string& input = "",
                const std::string& dataDir = "") {
        args.insert(args.begin(),
                    {"--data-dir", dataDir.empty() ? (m_dir / "data").string() : dataDir});
        const fs::path in = m_dir / "stdin", out = m_dir / "stdout", err = m_dir / "stderr";
        std::ofstream(in) << input;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::dup2(::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::vector<char*> argv{const_cast<char*>(TELLUMBO_BINARY)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(TELLUMBO_BINARY, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(out),
                readFile(err)};
    }

    static std::vector<nlohmann::json> lines(const std::string& text) {
        std::vector<nlohmann::json> events;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            events.push_back(nlohmann::json::parse(line));
        return events;
    }

    fs::path m_dir;
};

TEST_F(RunnerProcessTest, BadOptionsExitTwoNamingTheOption) {
    const Outcome o = run({"--frames", "soon"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--frames"), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty());
}

TEST_F(RunnerProcessTest, BadScriptExitsTwoNamingTheLine) {
    const Outcome o = run({"--headless", "--script", "-"}, "0 dump\n1 tap 3\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("line 2"), std::string::npos) << o.err;
}

TEST_F(RunnerProcessTest, TraceIsJsonLinesEndingInEndAndIdenticalTwice) {
    const std::vector<std::string> args = {"--headless", "--frames", "120",     "--seed", "1",
                                           "--epoch",    "1000",     "--trace", "-"};
    const fs::path a = m_dir / "a", b = m_dir / "b";
    const Outcome first = run(args, "", a.string());
    const Outcome second = run(args, "", b.string());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    const auto events = lines(first.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "end");
    EXPECT_EQ(events.back()["frames"], 120);
    for (const auto& e : events) {
        EXPECT_TRUE(e.contains("frame"));
        EXPECT_TRUE(e.contains("event"));
    }
}

TEST_F(RunnerProcessTest, QuitEndsTheRunAtItsFrame) {
    const Outcome o = run({"--headless", "--trace", "-", "--script", "-"}, "30 dump\n40 quit\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto events = lines(o.out);
    EXPECT_EQ(events.back()["frames"], 40);
    bool dumped = false;
    for (const auto& e : events)
        dumped |= e["event"] == "state" && e["frame"] == 30;
    EXPECT_TRUE(dumped);
}

TEST_F(RunnerProcessTest, HeadlessRunEndsSixtySecondsAfterTheLastCommand) {
    const Outcome o =
        run({"--headless", "--start", "title", "--trace", "-", "--script", "-"}, "100 dump\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lines(o.out).back()["frames"], 100 + 1 + 3600);
}

TEST_F(RunnerProcessTest, AutoplayPlaysAStageToItsResult) {
    const Outcome o = run({"--headless", "--start", "game", "--stage", "1", "--seed", "3",
                           "--epoch", "0", "--autoplay", "--exit-on-result", "--trace", "-"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto events = lines(o.out);
    const nlohmann::json* result = nullptr;
    for (const auto& e : events)
        if (e["event"] == "result")
            result = &e;
    ASSERT_NE(result, nullptr) << "no result event";
    EXPECT_TRUE((*result)["outcome"] == "clear" || (*result)["outcome"] == "timeup");
    EXPECT_EQ((*result)["stage"], 1);
    EXPECT_EQ(events.back()["event"], "end");
}

} // namespace
