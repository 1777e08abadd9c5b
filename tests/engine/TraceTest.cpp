/*
 * Checks the lines that the trace and the log hand to their sinks. The tests set a frame number,
 * emit events or print messages, and compare the captured text exactly, so field order and
 * escaping count as well. A log line also becomes a trace event of its own. Sinks are shared by
 * the whole process, so whoever sets one by hand has to put it back or clear it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Trace.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TraceCapture.hpp"

namespace {

using testsupport::LogCapture;
using testsupport::TraceCapture;

TEST(TraceTest, LinesPutFrameAndEventFirstThenFieldsInOrder) {
    TraceCapture trace;
    engine::Trace::setFrame(42);
    engine::Trace::emit("result", {{"outcome", "clear"},
                                   {"stage", 80},
                                   {"score", 12345},
                                   {"ok", true},
                                   {"board", {"01234501", "........"}}});
    engine::Trace::setFrame(43);
    // An event without fields still gives a line, holding just the frame and the event name.
    engine::Trace::emit("end", nlohmann::ordered_json::object());
    const std::vector<std::string> expected = {
        R"({"frame":42,"event":"result","outcome":"clear","stage":80,"score":12345,"ok":true,)"
        R"("board":["01234501","........"]})",
        R"({"frame":43,"event":"end"})",
    };
    EXPECT_EQ(trace.lines(), expected);
}

TEST(TraceTest, TextsKeepUtf8AndReplaceInvalidBytes) {
    TraceCapture trace;
    engine::Trace::emit("host", {{"text", "中文 (中国)"}});
    // The z ends the \x01 escape because it is no hex digit; a letter from a to f would be read as
    // part of the number.
    engine::Trace::emit("store", {{"value", std::string("a\xff\x01z")}});
    ASSERT_EQ(trace.lines().size(), 2u);
    // The x in the delimiter is needed: the text contains a bracket followed by a quote, which
    // would end a plain raw string too early.
    EXPECT_EQ(trace.lines()[0], R"x({"frame":0,"event":"host","text":"中文 (中国)"})x");
    // Invalid UTF-8 must still give a line (U+FFFD), control bytes escaped.
    EXPECT_EQ(trace.lines()[1],
              "{\"frame\":0,\"event\":\"store\",\"value\":\"a\xEF\xBF\xBD\\u0001z\"}");
}

TEST(TraceTest, EmptySinkDisablesTrace) {
    std::vector<std::string> lines;
    engine::Trace::setSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(engine::Trace::isEnabled());
    // Clearing the sink also drops the lambda, which refers to the local list.
    engine::Trace::setSink({});
    EXPECT_FALSE(engine::Trace::isEnabled());
    engine::Trace::emit("scene", {{"name", "TitleScene"}});
    EXPECT_TRUE(lines.empty());
}

TEST(LogTest, LineGoesToSinkAndToTrace) {
    TraceCapture trace;
    LogCapture log;
    engine::Trace::setFrame(7);
    engine::Log::print("file not exist,%s", "/data/houseads.png");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"file not exist,/data/houseads.png"});
    EXPECT_EQ(trace.lines(),
              std::vector<std::string>{
                  R"({"frame":7,"event":"log","text":"file not exist,/data/houseads.png"})"});
}

TEST(LogTest, LongLinesAreNotCut) {
    LogCapture log;
    // With "|17" the line comes to 5003 characters and must arrive whole, as one line.
    const std::string longText(5000, 'x');
    engine::Log::print("%s|%d", longText.c_str(), 17);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], longText + "|17");
}

TEST(LogTest, SetSinkReturnsThePreviousOne) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    const engine::Log::Sink original =
        engine::Log::setSink([&](const std::string& line) { first.push_back(line); });
    engine::Log::Sink previous =
        engine::Log::setSink([&](const std::string& line) { second.push_back(line); });
    engine::Log::line("b");
    ASSERT_TRUE(previous);
    // Called directly, the returned sink still writes to the first list, which shows it is the one
    // that was replaced.
    previous("a");
    // Put back before the two lists go out of scope, because the sinks set above refer to them.
    engine::Log::setSink(original);
    EXPECT_EQ(first, std::vector<std::string>{"a"});
    EXPECT_EQ(second, std::vector<std::string>{"b"});
}

} // namespace
