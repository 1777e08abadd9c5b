// Sessions as whole processes: a recorded run replays to its trace, a file
// that is not a recording (or options a replay may not take) stops before
// anything runs, a crash leaves a recording that replays, and a display
// that does not answer means a headless run said in one line.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop/runner/BuildVersion.hpp"
#include "engine/KeyValueFile.hpp"
#include "tests/desktop/RunnerProcess.hpp"
#include "tests/support/ChildProcess.hpp"

namespace {

namespace fs = std::filesystem;

using SessionProcessTest = runner_test::RunnerProcessFixture;
using runner_test::Outcome;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A replay takes no --data-dir, which the fixture's run() gives.
Outcome replay(const fs::path& recording, const fs::path& scratch) {
    return testsupport::ChildProcess::run(
        {TELLUMBO_BINARY, "--replay", recording.string(), "--headless", "--trace", "-"}, "",
        scratch, {"DISPLAY", "WAYLAND_DISPLAY"});
}

std::vector<std::string> afterTheFirst(std::vector<std::string> lines) {
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

struct Session {
    const char* reason;
    std::vector<std::string> args;
    std::string script;
    bool withSavedProgress = false;
};

// Each run recorded, then replayed on nothing but its recording: the same
// trace after the run's first line, which says which of the two it was.
TEST_F(SessionProcessTest, RecordedRunsReplayToTheSameTrace) {
    const Session sessions[] = {
        {"touches on a board: taps, a pinch and a cancel, to a frame limit",
         {"--start", "game", "--frames", "200"},
         "10 tap 320 155\n60 tap 320 40\n100 tap 200 137\n110 tap 280 137\n140 dump\n"
         "150 down 1 100.25 100\n150 down 2 300 300\n151 move 1 90 90.5\n151 move 2 310 310\n"
         "151 move 1 80 80\n152 cancel 1 80 80\n152 cancel 2 1 1\n160 background\n170 "
         "foreground\n"},
        {"a bot to its result, with a seed and an epoch given",
         {"--start", "game", "--stage", "5", "--seed", "7", "--epoch", "0", "--bot", "greedy",
          "--exit-on-result", "--lang", "ja", "--frame-size", "720x1280"},
         ""},
        {"the stage map on saved progress, ended by the script",
         {"--start", "map"},
         "30 down 0 320 480\n40 move 0 300 400\n41 up 0 300 400\n90 quit\n",
         true},
    };
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.reason);
        const fs::path data = m_dir / "session-data";
        fs::remove_all(data);
        fs::create_directories(data);
        if (s.withSavedProgress) {
            ASSERT_EQ(run({"--headless", "--start", "game", "--stage", "3", "--seed", "1",
                           "--epoch", "0", "--autoplay", "--exit-on-result"},
                          "", data.string())
                          .status,
                      0);
        }
        const fs::path recording = m_dir / "session.rec";
        std::vector<std::string> args = s.args;
        args.insert(args.end(), {"--headless", "--record", recording.string(), "--trace", "-"});
        if (!s.script.empty())
            args.insert(args.end(), {"--script", "-"});
        const Outcome recorded = run(args, s.script, data.string());
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        // Where a window's session is recorded is told; a headless run asked
        // to record knows already.
        EXPECT_EQ(recorded.err.find("the session is recorded"), std::string::npos) << recorded.err;
        const Outcome replayed = replay(recording, m_dir);
        ASSERT_EQ(replayed.status, 0) << replayed.err;

        const auto a = linesOf(recorded.out), b = linesOf(replayed.out);
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        EXPECT_NE(a.front().find("\"event\":\"run\""), std::string::npos) << a.front();
        EXPECT_NE(b.front().find("\"replay\""), std::string::npos) << b.front();
        EXPECT_EQ(afterTheFirst(a), afterTheFirst(b));
        if (s.withSavedProgress) {
            const std::string text = runner_test::readFile(recording);
            EXPECT_NE(text.find("#@ store "), std::string::npos) << text.substr(0, 2000);
        }
    }
}

// The title's Back asks the host whether to quit; a headless run answers as
// the phone's dialog does on yes: to the background (which saves), then the
// end, in the next frame.
TEST_F(SessionProcessTest, TitleBackQuitsAsThePhonesDialogOnYes) {
    const Outcome o = run({"--headless", "--start", "title", "--seed", "1", "--trace", "-",
                           "--frames", "500", "--script", "-"},
                          "100 back\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto events = lines(o.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "end");
    EXPECT_EQ(events.back()["frames"], 101);
    bool asked = false, backgrounded = false;
    for (const auto& e : events) {
        asked = asked || (e["event"] == "host" && e["method"] == "showAidSDKDialog");
        backgrounded = backgrounded || (asked && e["frame"] == 101 && e["event"] == "host" &&
                                        e["method"] == "stopAidSDKLoading");
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(backgrounded) << "the end comes through the background";
}

struct Hostile {
    const char* reason;
    std::string recording; // written to the file; empty: no file at all
    std::vector<std::string> beside;
    const char* mentions;
};

// A recording is outside input: what is not one, or options beside it that
// would change the game or write elsewhere, stop the run before it starts.
TEST_F(SessionProcessTest, WhatAReplayCannotPlayExitsTwoNamingWhy) {
    const std::string head = "#@ tellumbo-recording 1\n";
    const Hostile rows[] = {
        {"no such file", "", {}, "cannot read"},
        {"random bytes",
         std::string("\x7f\x45\x4c\x46\x02\x01\x01\0\xff\xfe", 10),
         {},
         "not a tellumbo recording"},
        {"a setting no recording may carry",
         head + "#@ settings \"/etc/passwd\"\n#@ seed x\n",
         {},
         "line 3"},
        {"a seed the command line refuses",
         head + "#@ seed 99999999999999999999999\n",
         {},
         "'seed' needs a whole number"},
        {"a seed past every integer", head + "#@ seed 9223372036854775808\n", {}, "--seed"},
        {"a screenshot command", head + "5 screenshot /tmp/owned.png\n", {}, "screenshot"},
        {"a recorded resource root that is not here",
         head + "#@ assets \"/no/such/dir\"\n",
         {},
         "--assets"},
        {"a seed beside it", head, {"--seed", "3"}, "--seed cannot be given beside it"},
        {"a data directory beside it", head, {"--data-dir", "/tmp"}, "--data-dir"},
        {"a recording beside it", head, {"--record", "/tmp/x"}, "--record"},
    };
    for (const Hostile& row : rows) {
        SCOPED_TRACE(row.reason);
        const fs::path file = m_dir / "hostile.rec";
        fs::remove(file);
        if (!row.recording.empty())
            std::ofstream(file, std::ios::binary) << row.recording;
        std::vector<std::string> args = {TELLUMBO_BINARY, "--replay", file.string(),
                                         "--headless",    "--trace",  "-"};
        args.insert(args.end(), row.beside.begin(), row.beside.end());
        const Outcome o = testsupport::ChildProcess::run(args, "", m_dir, {"DISPLAY"});
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(row.mentions), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << "nothing ran";
    }
    EXPECT_FALSE(fs::exists("/tmp/owned.png"));
}

// A file larger than any session a person plays (sparse here) is refused
// before it is read.
TEST_F(SessionProcessTest, AFileLargerThanAnySessionIsRefusedUnread) {
    const fs::path file = m_dir / "huge.rec";
    std::ofstream(file, std::ios::binary) << "#@ tellumbo-recording 1\n";
    fs::resize_file(file, (std::uintmax_t{256} << 20) + 1);
    const Outcome o = testsupport::ChildProcess::run(
        {TELLUMBO_BINARY, "--replay", file.string(), "--headless", "--trace", "-"}, "", m_dir,
        {"DISPLAY"});
    fs::remove(file);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("is too large for a recording"), std::string::npos) << o.err;
}

// The saved progress goes into the recording, but never the credential,
// in clear or encoded, even where a stored value holds it.
TEST_F(SessionProcessTest, NoRecordingHoldsTheCredential) {
    engine::KeyValueFile::Row row;
    row.key = "HOUSE_AD_LINK";
    row.value.type = "text";
    row.value.text = "http://maker:secret@ads.example/?auth=bWFrZXI6c2VjcmV0&p=secret";
    ASSERT_TRUE(
        engine::KeyValueFile::writeFresh((m_dir / "data" / "tellumbo.sqlite").string(), {row})
            .ok());
    const fs::path recording = m_dir / "with-store.rec";
    const Outcome o = testsupport::ChildProcess::run(
        {TELLUMBO_BINARY, "--headless", "--start", "title", "--frames", "10", "--data-dir",
         (m_dir / "data").string(), "--record", recording.string()},
        "", m_dir, {"DISPLAY", "TELLUMBO_SERVICE_CREDENTIAL=maker:secret"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string text = runner_test::readFile(recording);
    EXPECT_NE(text.find("HOUSE_AD_LINK"), std::string::npos) << text;
    for (const char* secret : {"secret", "bWFrZXI6c2VjcmV0"})
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST_F(SessionProcessTest, ARecordingOfAnotherVersionPlaysWithAWarning) {
    const fs::path recording = m_dir / "old.rec";
    std::ofstream(recording) << "#@ tellumbo-recording 1\n#@ version \"0.1\"\n#@ seed 1\n"
                             << "#@ start \"title\"\n30 dump\n31 quit\n";
    const Outcome bare = replay(recording, m_dir);
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_NE(bare.err.find("recorded by version 0.1"), std::string::npos) << bare.err;
    EXPECT_NE(bare.out.find("\"event\":\"state\""), std::string::npos);
}

TEST_F(SessionProcessTest, VersionIsTheBuildsOwn) {
    const Outcome o = run({"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, std::string("tellumbo ") + BuildVersion::text() + "\n");
    EXPECT_NE(std::string(BuildVersion::text()), "");
}

// Killed by a fatal signal while it plays (blocked on a full trace pipe the
// test stops reading), the run leaves its recording and its last trace
// lines, names them and the replay command in one line, and still ends by
// that signal; the recording replays.
TEST_F(SessionProcessTest, ACrashLeavesARecordingThatReplays) {
    for (const int signal : {SIGSEGV, SIGABRT, SIGBUS}) {
        SCOPED_TRACE(signal);
        const fs::path data = m_dir / ("crash-data-" + std::to_string(signal));
        fs::create_directories(data);
        const fs::path recording = data / "crashed.rec";
        testsupport::ChildProcess::Options options;
        options.pipeFd = 1;
        options.stderrFile = (m_dir / "crash-stderr").string();
        options.environment = {"DISPLAY", "WAYLAND_DISPLAY"};
        testsupport::ChildProcess runner({TELLUMBO_BINARY, "--headless", "--start", "game",
                                          "--stage", "2", "--autoplay", "--frames", "100000000",
                                          "--data-dir", data.string(), "--record",
                                          recording.string(), "--trace", "-"},
                                         options);
        std::string line;
        for (int k = 0; k < 200; ++k)
            ASSERT_EQ(runner.readLine(line), testsupport::ChildProcess::Read::Line);
        // The pipe fills and the runner waits in its write.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        runner.signal(signal);
        runner.wait();
        EXPECT_TRUE(runner.endedBy(signal));

        const std::string err = runner_test::readFile(m_dir / "crash-stderr");
        EXPECT_NE(err.find("tellumbo: crashed (signal " + std::to_string(signal)),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("tellumbo --replay " + recording.string() + " --headless --trace -"),
                  std::string::npos)
            << err;
        const fs::path tail = data / "tellumbo-crash-trace.jsonl";
        EXPECT_NE(err.find(tail.string()), std::string::npos) << err;
        const auto tailLines = linesOf(runner_test::readFile(tail));
        ASSERT_FALSE(tailLines.empty());
        for (const std::string& l : tailLines)
            EXPECT_FALSE(nlohmann::json::parse(l, nullptr, false).is_discarded()) << l;
        const std::string recorded = runner_test::readFile(recording);
        EXPECT_NE(recorded.find(" quit\n"), std::string::npos) << recorded;

        const Outcome replayed = replay(recording, m_dir);
        EXPECT_EQ(replayed.status, 0) << replayed.err;
        EXPECT_NE(replayed.out.find("\"event\":\"end\""), std::string::npos);
    }
}

struct DeadDisplay {
    const char* reason;
    std::vector<std::string> environment;
    std::vector<std::string> extra;
    const char* says;
    bool gameLinesOnTerminal;
};

// A window asked for where no display answers: one line says so, the run
// plays headless (its frames counted, not paced), and the terminal has the
// runner's lines only, unless the game's are asked for.
TEST_F(SessionProcessTest, ADisplayThatDoesNotAnswerMeansHeadlessInOneLine) {
    const DeadDisplay rows[] = {
        {"SDL falls back to its offscreen driver",
         {"DISPLAY=:4321", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         {},
         "no window (DISPLAY ':4321' does not answer",
         false},
        {"only x11 may be used",
         {"DISPLAY=:4321", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"},
         {},
         "no window (x11 not available): running headless",
         false},
        {"the game's lines asked for",
         {"DISPLAY=:4321", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         {"--log-to-terminal"},
         "running headless",
         true},
    };
    for (const DeadDisplay& row : rows) {
        SCOPED_TRACE(row.reason);
        std::vector<std::string> args = {TELLUMBO_BINARY,           "--frames", "60", "--data-dir",
                                         (m_dir / "data").string(), "--trace",  "-"};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        std::vector<std::string> environment = row.environment;
        // SDL's video start-up loads D-Bus, which keeps a little memory of
        // its own to the end (as under Xvfb, ../CMakeLists.txt): not ours.
        environment.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        const Outcome o = testsupport::ChildProcess::run(args, "", m_dir, environment);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find(row.says), std::string::npos) << o.err;
        const auto events = lines(o.out);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()["frames"], 60);
        std::size_t noWindow = 0, notOurs = 0;
        for (const std::string& l : linesOf(o.err)) {
            noWindow += l.find("no window") != std::string::npos ? 1 : 0;
            notOurs += l.rfind("tellumbo: ", 0) == 0 ? 0 : 1;
        }
        EXPECT_EQ(noWindow, 1u) << o.err;
        if (row.gameLinesOnTerminal)
            EXPECT_GT(notOurs, 0u) << o.err;
        else
            EXPECT_EQ(notOurs, 0u) << o.err;
    }
}

// A program copied away from its window module cannot open a window: the
// person at the terminal is told why, in the runner's own line, and the run
// plays headless.
TEST_F(SessionProcessTest, AProgramWithoutItsWindowModuleSaysSoAndPlaysHeadless) {
    const std::filesystem::path lonely = m_dir / "lonely";
    std::filesystem::create_directories(lonely);
    std::filesystem::copy_file(TELLUMBO_BINARY, lonely / "tellumbo");
    const Outcome o = testsupport::ChildProcess::run(
        {(lonely / "tellumbo").string(), "--frames", "30", "--data-dir", (m_dir / "data").string(),
         "--trace", "-"},
        "", m_dir, {"DISPLAY=:4321", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("tellumbo: no window ("), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("tellumbo-sdl.so"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("): running headless"), std::string::npos) << o.err;
    const auto events = lines(o.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["frames"], 30);
}

} // namespace
