#include <gtest/gtest.h>

#include "desktop/runner/Script.hpp"
#include "tests/support/CommaLocale.hpp"

namespace {

TEST(ScriptTest, ExpandsTapsAndSwipesAndKeepsFileOrderWithinAFrame) {
    const auto result = Script::parseText("# a comment\n"
                                          "\n"
                                          "10 swipe 40 137 120 137\n"
                                          "3 tap 320 480   # trailing comment\n"
                                          "11 dump\n"
                                          "11 down 1 5.5 6\n");
    ASSERT_TRUE(result.script) << result.error;
    const auto& s = result.script->steps();
    ASSERT_EQ(s.size(), 7u);
    using Op = Script::Op;
    const std::vector<std::pair<std::uint64_t, Op>> expected = {
        {3, Op::Down}, {4, Op::Up},    {10, Op::Down}, {11, Op::Move},
        {11, Op::Up},  {11, Op::Dump}, {11, Op::Down}};
    for (std::size_t k = 0; k < s.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(s[k].frame, expected[k].first);
        EXPECT_EQ(s[k].op, expected[k].second);
    }
    EXPECT_EQ(s[3].point, engine::Vec2(120, 137));
    EXPECT_EQ(s[6].finger, 1);
    EXPECT_EQ(s[6].point, engine::Vec2(5.5f, 6));
    EXPECT_EQ(result.script->lastCommandFrame(), 11u);
}

// A host that set a locale with a decimal comma once made strtof refuse these.
TEST(ScriptTest, CoordinatesReadTheSameUnderACommaLocale) {
    const testsupport::CommaLocale comma;
    if (!comma.isSet())
        GTEST_SKIP() << testsupport::CommaLocale::missing();
    const auto result = Script::parseText("10 tap 320.5 155.25\n12 swipe 1e2 -0.5 +7 0x10\n");
    ASSERT_TRUE(result.script) << result.error;
    const auto& s = result.script->steps();
    ASSERT_EQ(s.size(), 5u) << "a tap's two steps and a swipe's three";
    EXPECT_EQ(s[0].point, engine::Vec2(320.5f, 155.25f));
    EXPECT_EQ(s[2].point, engine::Vec2(100.0f, -0.5f));
    EXPECT_EQ(s[4].point, engine::Vec2(7.0f, 16.0f));
    EXPECT_FALSE(Script::parseText("10 tap 320,5 155\n").script) << "a comma is no decimal point";
}

TEST(ScriptTest, FingersZeroToNineAreTaken) {
    const auto result = Script::parseText("5 down 0 1 2\n5 down 9 3 4\n6 up 9 3 4\n6 up 0 1 2\n");
    ASSERT_TRUE(result.script) << result.error;
    ASSERT_EQ(result.script->steps().size(), 4u);
    EXPECT_EQ(result.script->steps()[1].finger, 9);
}

TEST(ScriptTest, LastCommandOfATapIsItsOwnFrame) {
    const auto result = Script::parseText("50 tap 1 2\n");
    ASSERT_TRUE(result.script);
    EXPECT_EQ(result.script->lastCommandFrame(), 50u);
    EXPECT_FALSE(Script::parseText("").script->lastCommandFrame());
}

struct BadLine {
    const char* text;
    const char* reason;
};

class ScriptBadLineTest : public testing::TestWithParam<BadLine> {};

TEST_P(ScriptBadLineTest, NamesTheLine) {
    SCOPED_TRACE(GetParam().reason);
    const auto result = Script::parseText(std::string("0 dump\n# fine\n") + GetParam().text + "\n");
    ASSERT_FALSE(result.script);
    EXPECT_EQ(result.error.rfind("script line 3:", 0), 0u) << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptBadLineTest,
    testing::Values(BadLine{"x tap 1 2", "frame not a number"},
                    BadLine{"-1 dump", "negative frame"}, BadLine{"5", "no command"},
                    BadLine{"5 jump", "unknown command"}, BadLine{"5 tap 1", "one coordinate"},
                    BadLine{"5 tap 1 y", "coordinate not a number"},
                    BadLine{"5 swipe 1 2 3", "three coordinates"},
                    BadLine{"5 down 12 1 2", "finger out of range"},
                    BadLine{"5 down -1 1 2", "negative finger"},
                    BadLine{"5 move 10 1 2", "finger one past the last"},
                    BadLine{"5 up 0 1", "missing y"}, BadLine{"5 dump now", "argument to dump"},
                    BadLine{"5 screenshot", "no file"}));

} // namespace
