// The runner as a whole process: exit statuses, messages, and the trace.
#include <gtest/gtest.h>

#include "RunnerProcess.hpp"

namespace {

using RunnerProcessTest = runner_test::RunnerProcessFixture;
using runner_test::Outcome;

TEST_F(RunnerProcessTest, BadOptionsExitTwoNamingTheOption) {
    const Outcome o = run({"--frames", "soon"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--frames"), std::string::npos) << o.err;
    // The message goes to standard error alone; standard output stays empty, as a trace can be
    // written there.
    EXPECT_TRUE(o.out.empty());
}

TEST_F(RunnerProcessTest, BadScriptExitsTwoNamingTheLine) {
    // The first line is valid and the second lacks the tap's y coordinate, so the message must
    // count lines from 1 and name the faulty one.
    const Outcome o = run({"--headless", "--script", "-"}, "0 dump\n1 tap 3\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("line 2"), std::string::npos) << o.err;
}

TEST_F(RunnerProcessTest, TraceIsJsonLinesEndingInEndAndIdenticalTwice) {
    const std::vector<std::string> args = {"--headless", "--frames", "120",     "--seed", "1",
                                           "--epoch",    "1000",     "--trace", "-"};
    // Separate data directories keep what the first run stores from reaching the second; with seed
    // and epoch fixed as well, the two traces must match byte for byte.
    const std::filesystem::path a = m_dir / "a", b = m_dir / "b";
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
    // No --frames is given, so the quit command is what ends the run, and the end event reports
    // its frame, 40. The dump shows as a state event at frame 30.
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
    // Frames count from 0, so playing through frame 100 takes 101 frames; 60 seconds at 60 frames
    // each add 3600, which makes 3701.
    EXPECT_EQ(lines(o.out).back()["frames"], 100 + 1 + 3600);
}

TEST_F(RunnerProcessTest, AutoplayPlaysAStageToItsResult) {
    const Outcome o = run({"--headless", "--start", "game", "--stage", "1", "--seed", "3",
                           "--epoch", "0", "--autoplay", "--exit-on-result", "--trace", "-"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto events = lines(o.out);
    // Points into events, which must therefore stay alive and unchanged until the last check.
    const nlohmann::json* result = nullptr;
    for (const auto& e : events)
        if (e["event"] == "result")
            result = &e;
    ASSERT_NE(result, nullptr) << "no result event";
    // Either outcome will do: the test asks that the built-in player reaches a result, not that it
    // wins.
    EXPECT_TRUE((*result)["outcome"] == "clear" || (*result)["outcome"] == "timeup");
    EXPECT_EQ((*result)["stage"], 1);
    EXPECT_EQ(events.back()["event"], "end");
}

} // namespace
