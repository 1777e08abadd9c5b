/*
 * Checks how JsonReader turns reply text into values and how its lookups answer for members that
 * are missing or of another type. Parsing comes first and gives an optional, empty when the text
 * is malformed or nested too deeply; the lookups then take the parsed value and a member name.
 * Failure is an ordinary result in both steps: an empty optional, a null pointer or false. The
 * larger cases are tables of rows, and SCOPED_TRACE names the row that fails.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <tuple>

#include "engine/JsonReader.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

using engine::JsonReader;
using testsupport::LogCapture;

TEST(JsonReaderTest, GarbageGivesNothingAndOneLogLine) {
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"empty reply", ""},
        {"html error page", "<html>502 Bad Gateway</html>"},
        {"cut off", R"({"USERID": 12, "ADS": [1, 2)"},
        {"trailing garbage", R"({"a":1} x)"},
        {"nesting meant to exhaust the stack", std::string(100000, '[')},
    };
    for (const auto& [reason, text] : rows) {
        SCOPED_TRACE(reason);
        LogCapture log;
        EXPECT_FALSE(JsonReader::parse(text).has_value());
        // A fresh capture per row makes this count the row's own. It must be an ASSERT, since the
        // first line is read next.
        ASSERT_EQ(log.lines().size(), 1u);
        // The length is named, the reply itself is not (it may be large or private).
        EXPECT_NE(log.lines()[0].find("(" + std::to_string(text.size()) + " bytes)"),
                  std::string::npos)
            << log.lines()[0];
    }
}

// The nesting limit counts open brackets only, outside strings: a wide
// reply or one with brackets in its texts is no deeper for them.
TEST(JsonReaderTest, NestingUpToTheLimitParsesAndOneDeeperIsRefused) {
    // The outer bracket and 1000 groups of three open 3001 brackets, yet the depth never passes 4.
    // A count that ignored closing brackets would go over 256 in the 86th group.
    std::string wide = "[";
    for (int k = 0; k < 1000; ++k) {
        wide += "[[[1]]],";
    }
    // The closing 0 follows the last group's comma, as JSON allows no trailing comma.
    wide += "0]";
    // The first two rows pin the limit from both sides. The text rows hold 300 brackets or braces,
    // enough to be refused if they counted; in the last row they come after \", so a scan that
    // took that quote for the end of the text would count them.
    const std::vector<std::tuple<const char*, std::string, bool>> rows = {
        {"256 levels", std::string(256, '[') + std::string(256, ']'), true},
        {"257 levels", std::string(257, '[') + std::string(257, ']'), false},
        {"a thousand siblings", wide, true},
        {"brackets in a text", R"({"s":")" + std::string(300, '[') + R"(\""})", true},
        {"an escaped quote does not end the text", R"(["\")" + std::string(300, '{') + R"("])",
         true},
    };
    for (const auto& [reason, text, parses] : rows) {
        SCOPED_TRACE(reason);
        LogCapture log;
        EXPECT_EQ(JsonReader::parse(text).has_value(), parses);
    }
}

TEST(JsonReaderTest, ParsesNestedReplies) {
    // The object around the 100 arrays makes 101 levels, well under the limit.
    const auto json = JsonReader::parse(R"({"a":{"b":[1,2,{"c":"d"}]},"deep":)" +
                                        std::string(100, '[') + std::string(100, ']') + "}");
    ASSERT_TRUE(json.has_value());
    const nlohmann::json* a = JsonReader::getObject(*json, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((*a)["b"][2]["c"], "d");
    EXPECT_EQ(JsonReader::getObject(*json, "deep"), nullptr); // an array, not an object
    EXPECT_EQ(JsonReader::getObject(*json, "missing"), nullptr);
}

TEST(JsonReaderTest, IntegersFromNumbersAndDecimalTexts) {
    const auto json = JsonReader::parse(R"({
        "int": 42, "negative": -7, "float whole": 3.0, "float part": 2.5,
        "text": "123", "signed text": "-45", "plus text": "+8", "spaced text": " 1",
        "hex text": "0x10", "sign only": "-", "empty text": "", "exponent text": "1e3",
        "huge text": "99999999999999999999", "huge unsigned": 18446744073709551615,
        "huge float": 1e300, "two to the 63": 9223372036854775808.0,
        "minus two to the 63": -9223372036854775808.0, "bool": true, "null": null, "array": [1]
    })");
    ASSERT_TRUE(json.has_value());
    // A double holds both ends of the range exactly: -2^63 is the smallest long long and fits,
    // while 2^63 is one past the largest and must be refused before any cast. Texts may carry one
    // sign and then need digits only.
    const std::vector<std::pair<const char*, std::optional<long long>>> rows = {
        {"int", 42},
        {"negative", -7},
        {"float whole", 3},
        {"float part", std::nullopt},
        {"text", 123},
        {"signed text", -45},
        {"plus text", 8},
        {"spaced text", std::nullopt},
        {"hex text", std::nullopt},
        {"sign only", std::nullopt},
        {"empty text", std::nullopt},
        {"exponent text", std::nullopt},
        {"huge text", std::nullopt},
        {"huge unsigned", std::nullopt},
        {"huge float", std::nullopt},
        {"two to the 63", std::nullopt},
        {"minus two to the 63", std::numeric_limits<long long>::min()},
        {"bool", std::nullopt},
        {"null", std::nullopt},
        {"array", std::nullopt},
        {"absent", std::nullopt},
    };
    for (const auto& [name, expected] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(JsonReader::getInteger(*json, name), expected);
    }
}

TEST(JsonReaderTest, MembersOfOtherTypesAreAbsent) {
    const auto json = JsonReader::parse(R"({"s":"text","n":1.5,"i":2,"o":{},"z":null})");
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(JsonReader::getString(*json, "s"), "text");
    EXPECT_EQ(JsonReader::getString(*json, "n"), std::nullopt);
    EXPECT_EQ(JsonReader::getNumber(*json, "n"), 1.5);
    EXPECT_EQ(JsonReader::getNumber(*json, "i"), 2.0);
    EXPECT_EQ(JsonReader::getNumber(*json, "s"), std::nullopt);
    // A null member still counts as present.
    EXPECT_TRUE(JsonReader::hasMember(*json, "z"));
    EXPECT_FALSE(JsonReader::hasMember(*json, "absent"));
    // Asking a non-object is answered, not thrown.
    const nlohmann::json array = nlohmann::json::array({1, 2});
    EXPECT_FALSE(JsonReader::hasMember(array, "s"));
    EXPECT_EQ(JsonReader::getString(array, "s"), std::nullopt);
    // This is a JSON string holding 12, not parsed text, so it has no members to look up.
    EXPECT_EQ(JsonReader::getInteger(nlohmann::json("12"), "s"), std::nullopt);
    EXPECT_EQ(JsonReader::getObject(array, "s"), nullptr);
}

} // namespace
