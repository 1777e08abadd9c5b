/*
 * Exercises the way from the online classes through HostAccess to the host: which class, method,
 * signature and arguments arrive, and which answer comes back. A recording host is installed
 * around each fixture test, so calls made by CommonFunction and Leaderboard land in its list,
 * while the trace is captured and read back as JSON. One table of operations drives the broad
 * tests, run with a host that answers, with one that lacks the methods, and with none installed.
 * The last tests need no host and check the conversions between UTF-8 and UTF-16.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/HostAccess.hpp"
#include "engine/JniHostAccess.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"
#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"
#include "online/Leaderboard.hpp"
#include "tests/online/HostOperationTable.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TraceCapture.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace {

using engine::HostAccess;
using engine::HostArg;
using engine::HostResult;
using nlohmann::json;

json argsAsJson(const std::vector<HostArg>& args) {
    // An explicit array makes a call without arguments compare equal to json::array(); a default
    // json would be null.
    json list = json::array();
    for (const HostArg& arg : args) {
        // Keeping the kind lets a comparison tell true from 1 and 1 from "1", which text alone
        // would blur.
        switch (arg.kind()) {
        case HostArg::Kind::String:
            list.push_back(arg.text());
            break;
        case HostArg::Kind::Int:
            list.push_back(arg.integer());
            break;
        case HostArg::Kind::Bool:
            list.push_back(arg.boolean());
            break;
        case HostArg::Kind::Float:
            list.push_back(arg.real());
            break;
        }
    }
    return list;
}

// A host that records what reaches it and answers with set values.
class FakeHost : public HostAccess {
public:
    struct Call {
        std::string cls, method, signature;
        json args;
    };

    std::vector<Call> calls;
    // When false, the fake acts as a host that lacks the method: the call is still recorded, but
    // the result comes back not found.
    bool present = true;
    bool boolean = true;
    std::int64_t integer = 7;
    std::string text = "answer";

protected:
    HostResult invokeStatic(const char* cls, const char* method, const char* signature,
                            const std::vector<HostArg>& args) override {
        // Recorded before the check of present, so a test can count calls to absent methods too.
        calls.push_back({cls, method, signature, argsAsJson(args)});
        HostResult result;
        resultKind(signature, result.kind);
        if (!present)
            return result;
        // All three values are filled whatever the signature says; the caller reads the one that
        // fits its return type.
        result.found = true;
        result.boolean = boolean;
        result.integer = integer;
        result.text = text;
        return result;
    }
};

class HostBridgeTest : public testing::Test {
protected:
    void SetUp() override { HostAccess::install(&m_host); }
    // HostAccess must let go of the fake before the fixture, which owns it, is destroyed.
    void TearDown() override { HostAccess::install(nullptr); }

    std::vector<json> hostEvents() const {
        std::vector<json> events;
        for (const json& line : testsupport::TraceRecorder::parseLines(m_trace.lines())) {
            // Each trace line needs an "event" key, because operator[] on a const json cannot add
            // a missing one.
            if (line["event"] == "host")
                events.push_back(line);
        }
        return events;
    }

    CommonFunction& bridge() { return *CommonFunction::getInstance(); }

    FakeHost m_host;
    testsupport::TraceCapture m_trace;
    testsupport::LogCapture m_log;
};

// The answer a found method gives through the fake, by signature.
json expectedAnswer(const std::string& signature) {
    // What follows the closing parenthesis is the return type: "(I)Z" leaves "Z", so the expected
    // answer is true. The values below must match the defaults of FakeHost.
    const std::string type = signature.substr(signature.find(')') + 1);
    if (type == "V")
        return nullptr;
    if (type == "Z")
        return true;
    if (type == "I" || type == "J")
        return 7;
    return "answer";
}

TEST_F(HostBridgeTest, EveryOperationReachesItsHostMethodWithItsArguments) {
    for (const auto& op : hosttable::operations()) {
        SCOPED_TRACE(op.method);
        // Calls and trace are emptied for each row, so the counts of one below speak of this
        // operation alone.
        m_host.calls.clear();
        m_trace.clear();
        const json result = op.invoke(bridge());
        // An assertion rather than an expectation, since calls[0] is read next and must exist.
        ASSERT_EQ(m_host.calls.size(), 1u);
        const FakeHost::Call& call = m_host.calls[0];
        EXPECT_EQ(call.cls, "com/korvanite/gameengine/CommonFunction");
        EXPECT_EQ(call.method, op.method);
        EXPECT_EQ(call.signature, op.signature);
        EXPECT_EQ(call.args, op.args);
        EXPECT_EQ(result, expectedAnswer(op.signature));

        const auto events = hostEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["method"], op.method);
        EXPECT_EQ(events[0]["args"], op.args);
        EXPECT_EQ(events[0]["found"], true);
    }
}

// A bridge that looks its methods up in advance (a phone's, at load) must
// know every method an operation calls, and no other.
TEST_F(HostBridgeTest, TheListOfHostMethodsIsWhatTheOperationsCall) {
    // Pairs of name and signature, so that two overloads of one name count as two methods.
    std::set<std::pair<std::string, std::string>> called;
    for (const auto& op : hosttable::operations()) {
        m_host.calls.clear();
        op.invoke(bridge());
        for (const FakeHost::Call& call : m_host.calls)
            called.emplace(call.method, call.signature);
    }
    std::set<std::pair<std::string, std::string>> listed;
    // A set would swallow a duplicate entry silently; the flag returned by emplace reports it.
    for (const CommonFunction::HostMethod& method : CommonFunction::hostMethods())
        EXPECT_TRUE(listed.emplace(method.name, method.signature).second) << method.name;
    // Equality of the sets fails both for a method called but not listed and for one listed but
    // never called.
    EXPECT_EQ(listed, called);
}

TEST_F(HostBridgeTest, MissingMethodsGiveNeutralResults) {
    m_host.present = false;
    for (const auto& op : hosttable::operations()) {
        SCOPED_TRACE(op.method);
        m_trace.clear();
        // The values set in the fake (true, 7, "answer") must not show through: the result depends
        // on the signature alone.
        EXPECT_EQ(op.invoke(bridge()), hosttable::neutralResult(op.signature));
        const auto events = hostEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["found"], false);
    }
}

TEST_F(HostBridgeTest, WithoutAnyHostEveryOperationIsNeutralAndLogged) {
    // Takes out the fake that SetUp installed. It stays alive as a member, so the end of the test
    // can confirm that nothing reached it.
    HostAccess::install(nullptr);
    for (const auto& op : hosttable::operations()) {
        SCOPED_TRACE(op.method);
        m_log.clear();
        m_trace.clear();
        EXPECT_EQ(op.invoke(bridge()), hosttable::neutralResult(op.signature));
        // One log line for each call, counted after the log was cleared for this row.
        EXPECT_EQ(m_log.size(), 1u);
        const auto events = hostEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["method"], op.method);
        EXPECT_EQ(events[0]["found"], false);
    }
    EXPECT_TRUE(m_host.calls.empty());
}

TEST_F(HostBridgeTest, LongResultsKeepTheirLowHalf) {
    struct Row {
        std::int64_t host;
        int expected;
        const char* reason;
    };
    // Only the lowest 32 bits count, read as a signed int: 0x7FFFFFFF00000010 leaves 0x10, which
    // is 16, and 0xFFFFFFFF leaves all bits set, which is -1.
    const Row rows[] = {
        {(std::int64_t{1} << 32) + 5, 5, "high half dropped"},
        {0xFFFFFFFFLL, -1, "low half read as signed"},
        {std::numeric_limits<std::int64_t>::min(), 0, "only the sign bit set"},
        {-3, -3, "small negative survives"},
        {0x7FFFFFFF00000010LL, 16, "large positive"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_host.integer = row.host;
        EXPECT_EQ(bridge().getCurrentTime(), row.expected);
    }
}

TEST_F(HostBridgeTest, InitGameFeatNeverReachesTheHost) {
    for (const char* site : {"1234", "", "中文 (中国)"}) {
        bridge().initGameFeat(site);
    }
    // A null pointer must be accepted as quietly as the texts above.
    bridge().initGameFeat(nullptr);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_TRUE(hostEvents().empty());
}

TEST_F(HostBridgeTest, NullTextsPassAsEmpty) {
    bridge().OpenURL(nullptr, false);
    ASSERT_EQ(m_host.calls.size(), 1u);
    // The null pointer arrives as an empty string in its place, so the argument count still fits
    // the signature.
    EXPECT_EQ(m_host.calls[0].args, json::array({"", false}));
}

// Calls HostAccess directly, as the operations of CommonFunction pass arguments that match their
// signatures. A mismatch must be caught before the host is reached, yet still leave one trace
// event.
TEST_F(HostBridgeTest, ArgumentsThatDoNotFitTheSignatureAreNotSent) {
    struct Row {
        const char* signature;
        std::vector<HostArg> args;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"(I)V", {}, "argument missing"},
        {"(I)V", {HostArg("text")}, "text for an integer"},
        {"()V", {HostArg(1)}, "argument too many"},
        {"(Ljava/lang/Object;)V", {HostArg("text")}, "a class the bridge cannot make"},
        {"(I)D", {HostArg(1)}, "a result the bridge cannot read"},
        {"(I", {HostArg(1)}, "no end of the parameter list"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_trace.clear();
        // The fake answers to any method name, so a result that is not found can only come from
        // the check of the signature and arguments.
        const HostResult result = HostAccess::call("com/korvanite/gameengine/CommonFunction",
                                                   "anything", row.signature, row.args);
        EXPECT_FALSE(result.found);
        const auto events = hostEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["found"], false);
    }
    // The list is not cleared between rows, so this one check covers them all.
    EXPECT_TRUE(m_host.calls.empty());
}

TEST_F(HostBridgeTest, LeaderboardRegistersOnceWithoutPassingTheKey) {
    AppSettings::instance().set(AppSettings::kLeaderboardKey,
                                "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Construction alone makes the registering call, so the key has to be in the settings before
    // this line.
    const Leaderboard leaderboard;
    ASSERT_EQ(m_host.calls.size(), 1u);
    EXPECT_EQ(m_host.calls[0].method, "initPlayServices");
    EXPECT_EQ(m_host.calls[0].signature, "()V");
    EXPECT_EQ(m_host.calls[0].args, json::array());
    // The key must stay out of the trace as well as out of the arguments; its first characters are
    // enough to find it.
    for (const std::string& line : m_trace.lines())
        EXPECT_EQ(line.find("da39a3ee"), std::string::npos) << line;
    // The settings are shared by the whole process and this fixture does not reset them, so the
    // key would otherwise stay for later tests.
    AppSettings::instance().resetToDefaults();
}

TEST_F(HostBridgeTest, LeaderboardForwardsAndReturnsTheHostsAnswer) {
    Leaderboard leaderboard;
    m_host.boolean = true;
    EXPECT_TRUE(leaderboard.hasSignedInGooglePlayServices());
    m_host.boolean = false;
    EXPECT_FALSE(leaderboard.hasSignedInGooglePlayServices());
    // Drops the registering call and the two queries, so that call i lines up with row i of the
    // expected list.
    m_host.calls.clear();

    leaderboard.signInGooglePlayServices();
    leaderboard.signOutGooglePlayServices();
    leaderboard.showLeaderboard("board");
    leaderboard.addRanking(42, "board");
    leaderboard.showAchievements();
    leaderboard.addAchievement("ach");
    const std::vector<std::pair<std::string, json>> expected = {
        {"signInGooglePlayServices", json::array()}, {"signOutGooglePlayServices", json::array()},
        {"showLeaderboard", json::array({"board"})}, {"addRanking", json::array({42, "board"})},
        {"showAchievements", json::array()},         {"addAchievement", json::array({"ach"})},
    };
    ASSERT_EQ(m_host.calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_host.calls[i].method, expected[i].first);
        EXPECT_EQ(m_host.calls[i].args, expected[i].second);
    }
}

TEST_F(HostBridgeTest, LeaderboardPercentagesTruncateTowardZero) {
    struct Row {
        float percent;
        int expected;
        const char* reason;
    };
    // In C++ a plain cast to int is undefined for NaN and for values out of range, so these rows
    // pin the results: 0 for NaN, the nearest int limit for 1e20 and -1e20.
    const Row rows[] = {
        {99.9f, 99, "fraction dropped"},
        {-0.5f, 0, "small negative goes to zero"},
        {-3.7f, -3, "negative toward zero, not down"},
        {100.0f, 100, "whole number unchanged"},
        {std::nanf(""), 0, "not a number"},
        {1e20f, std::numeric_limits<int>::max(), "beyond any int"},
        {-1e20f, std::numeric_limits<int>::min(), "below any int"},
    };
    Leaderboard leaderboard;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Also removes, in the first row, the call made by the constructor.
        m_host.calls.clear();
        leaderboard.addAchievementWithPercentage("ach", row.percent);
        ASSERT_EQ(m_host.calls.size(), 1u);
        EXPECT_EQ(m_host.calls[0].method, "addAchievementWithPercentage");
        EXPECT_EQ(m_host.calls[0].args, json::array({"ach", row.expected}));
    }
}

TEST_F(HostBridgeTest, TraceLineShowsEveryKindOfArgumentInOrder) {
    engine::Trace::setFrame(12);
    m_trace.clear();
    bridge().initAdlantisIcon(2, 0.5f, -8.0f, true);
    // The frame number is global to the trace; it is put back before the assertions, so a failing
    // one cannot skip this.
    engine::Trace::setFrame(0);
    const std::vector<std::string> lines = m_trace.lines();
    ASSERT_EQ(lines.size(), 1u);
    // Compared as text, not as parsed JSON, so the order of the keys and the form of the numbers
    // are fixed too: -8.0 keeps its decimal.
    EXPECT_EQ(lines[0], R"({"frame":12,"event":"host","method":"initAdlantisIcon",)"
                        R"("args":[2,0.5,-8.0,true],"found":true})");
}

// Host strings are made from UTF-16, not from modified UTF-8, so that
// 4-byte characters pass; what is not UTF-8 must not pass unnoticed.
TEST(JniHostAccessTest, TextsConvertBetweenUtf8AndUtf16) {
    struct Row {
        std::string utf8;
        std::u16string utf16;
        const char* reason;
    };
    // For U+1F600, taking away 0x10000 leaves 0xF600; its upper ten bits give 0xD83D and its lower
    // ten 0xDE00. The row with a zero inside passes its length, as the literal would otherwise end
    // at the zero.
    const std::vector<Row> rows = {
        {"", u"", "empty"},
        {"abc", u"abc", "ASCII"},
        {"中文 (中国)", u"中文 (中国)", "3-byte characters"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "a 4-byte character is a surrogate pair"},
        {"\xF0\x90\x80\x80", u"\U00010000", "the first 4-byte character, the lowest surrogates"},
        {"\xC3\xA9\xF4\x8F\xBF\xBF", u"\u00E9\U0010FFFF", "2-byte and the last code point"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), "an embedded zero"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(engine::JniHostAccess::toUtf16(row.utf8), row.utf16);
        EXPECT_EQ(engine::JniHostAccess::toUtf8(row.utf16), row.utf8);
    }
}

TEST(JniHostAccessTest, MalformedTextBecomesReplacementCharacters) {
    struct Row {
        std::string utf8;
        std::u16string utf16;
        const char* reason;
    };
    // Each rejected byte gives its own U+FFFD, not each sequence: the truncated E4 B8 gives two,
    // the encoded surrogate ED A0 80 three.
    const std::vector<Row> rows = {
        {"\x80", u"\uFFFD", "stray continuation byte"},
        {"a\xE4\xB8", u"a\uFFFD\uFFFD", "truncated at the end"},
        {"\xC0\xAF", u"\uFFFD\uFFFD", "overlong slash"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "encoded surrogate"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "past U+10FFFF"},
        {"\xFFok", u"\uFFFDok", "invalid lead byte, the rest kept"},
    };
    // Checked in one direction only, since the replaced bytes cannot be recovered from U+FFFD.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(engine::JniHostAccess::toUtf16(row.utf8), row.utf16);
    }
    // A high surrogate followed by a letter and a low one with nothing before it: neither forms a
    // pair.
    const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
    // EF BF BD is U+FFFD in UTF-8. The literal is split because "b" is a hex digit and would be
    // taken into the escape before it.
    EXPECT_EQ(engine::JniHostAccess::toUtf8(lone), "a\xEF\xBF\xBD"
                                                   "b\xEF\xBF\xBD");
}

} // namespace
