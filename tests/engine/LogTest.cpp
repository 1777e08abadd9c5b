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

// Secrets are process-wide: every test forgets the ones it set.
class LogSecretTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine::Log::setSecret("credential", "");
        engine::Log::setSecret("other", "");
    }

    static std::string masked(std::string text) {
        engine::Log::maskSecrets(text);
        return text;
    }
};

// The ways a service may give back what it was sent: the credential itself,
// the Basic header's Base64 of it, and either one percent-encoded or
// JSON-escaped, in part or whole.
TEST_F(LogSecretTest, EveryWrittenFormOfASecretIsMasked) {
    struct Row {
        const char* reason;
        const char* secret;
        const char* line;
        const char* expected;
    };
    constexpr const char* kSecret = "maker:pa55/w%rd?";
    const Row rows[] = {
        {"in clear", kSecret, "echo maker:pa55/w%rd? end", "echo **** end"},
        {"as the Basic header carries it", kSecret,
         "Authorization: Basic bWFrZXI6cGE1NS93JXJkPw==", "Authorization: Basic ****"},
        {"Base64 without its padding", kSecret, "t=bWFrZXI6cGE1NS93JXJkPw&x=1", "t=****&x=1"},
        {"Base64 with its padding percent-encoded", kSecret, "t=bWFrZXI6cGE1NS93JXJkPw%3D%3D",
         "t=****"},
        {"reserved bytes percent-encoded in upper case", kSecret, "u=maker%3Apa55%2Fw%25rd%3F&",
         "u=****&"},
        {"reserved bytes percent-encoded in lower case", kSecret, "u=maker%3apa55%2fw%25rd%3f",
         "u=****"},
        {"only the colon encoded", kSecret, "maker%3Apa55/w%rd?", "****"},
        {"every byte encoded", kSecret, "%6D%61%6B%65%72%3A%70%61%35%35%2F%77%25%72%64%3F.",
         "****."},
        {"a slash escaped as JSON writes it", kSecret, R"({"u":"maker:pa55\/w%rd?"})",
         R"({"u":"****"})"},
        {"a backslash and a quote escaped as JSON writes them", "pa\\ss\"word",
         R"({"p":"pa\\ss\"word"})", R"({"p":"****"})"},
        {"a backslash escapes no other byte of it", "key:n1", R"(key:\n1)", R"(key:\n1)"},
        {"Base64 whose slash is encoded", "maker:pa55/w%rd~>?", "bWFrZXI6cGE1NS93JXJkfj4%2F",
         "****"},
        {"Base64 whose slash is escaped", "maker:pa55/w%rd~>?", R"("bWFrZXI6cGE1NS93JXJkfj4\/")",
         R"("****")"},
        {"twice in one line", kSecret, "a maker:pa55/w%rd? b maker%3Apa55%2Fw%25rd%3F c",
         "a **** b **** c"},
        {"a secret holding %41 written as it is", "key:%41bc", "[key:%41bc]", "[****]"},
        {"a secret holding %41 with its % encoded", "key:%41bc", "[key:%2541bc]", "[****]"},
        {"the byte %41 stands for is not the secret", "key:%41bc", "[key:Abc]", "[key:Abc]"},
        {"Base64 of a text holding it one byte into a group", kSecret, "eG1ha2VyOnBhNTUvdyVyZD8h",
         "eG****8h"},
        {"Base64 of a text holding it two bytes into a group", kSecret,
         "eHltYWtlcjpwYTU1L3clcmQ/IQ==", "eHl****IQ=="},
        {"URL-safe Base64", "maker:pa55/w%rd~>?", "t=bWFrZXI6cGE1NS93JXJkfj4_;", "t=****;"},
        {"URL-safe Base64 one byte into a group", "maker:pa55/w%rd~>?",
         "eG1ha2VyOnBhNTUvdyVyZH4-Pw==", "eG****w=="},
        {"percent-encoded twice", kSecret, "u=maker%253Apa55%252Fw%2525rd%253f&", "u=****&"},
        {"only the colon encoded twice", kSecret, "maker%253Apa55/w%rd?", "****"},
        {"JSON escapes of either case", kSecret, R"("maker\u003apa55\u002Fw%rd\u003F")",
         R"("****")"},
        {"Base64 padding as a JSON escape", kSecret, R"(bWFrZXI6cGE1NS93JXJkPw\u003d\u003d)",
         "****"},
        {"a cut-off secret stays", kSecret, "maker:pa55/w%rd", "maker:pa55/w%rd"},
        {"a cut-off Base64 stays", kSecret, "bWFrZXI6cGE1NS93JXJk", "bWFrZXI6cGE1NS93JXJk"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        engine::Log::setSecret("credential", row.secret);
        EXPECT_EQ(masked(row.line), row.expected);
    }
}

TEST_F(LogSecretTest, EveryPathOfALineIsMasked) {
    engine::Log::setSecret("credential", "maker:pa55");
    TraceCapture trace;
    LogCapture log;
    std::vector<std::string> details;
    const engine::Log::Sink oldDetails =
        engine::Log::setDetailSink([&](const std::string& line) { details.push_back(line); });
    engine::Log::print("reply: %s", "{\"auth\": \"Basic bWFrZXI6cGE1NQ==\"}");
    engine::Log::line("body maker:pa55");
    engine::Log::detail("missing %s.png", "maker%3Apa55");
    // A drawing line goes to the sink, masked, and never to the trace.
    engine::Log::untraced("drew %s", "maker:pa55\x1b");
    engine::Trace::emit("store", {{"key", "LINK"}, {"value", "http://maker:pa55@x"}});
    engine::Log::setDetailSink(oldDetails);

    EXPECT_EQ(log.lines(), (std::vector<std::string>{"reply: {\"auth\": \"Basic ****\"}",
                                                     "body ****", "drew ****\\x1B"}));
    EXPECT_EQ(details, std::vector<std::string>{"missing ****.png"});
    ASSERT_EQ(trace.lines().size(), 4u);
    for (const std::string& line : trace.lines()) {
        EXPECT_EQ(line.find("pa55"), std::string::npos) << line;
        EXPECT_EQ(line.find("bWFrZXI6cGE1NQ"), std::string::npos) << line;
    }
    EXPECT_EQ(trace.lines()[3],
              R"({"frame":0,"event":"store","key":"LINK","value":"http://****@x"})");
}

// A long text shown cut: masked before the cut, so no part of a secret that
// the cut runs through shows.
TEST_F(LogSecretTest, APrefixIsMaskedBeforeItIsCut) {
    struct Row {
        const char* reason;
        const char* text;
        std::size_t maxBytes;
        const char* expected;
    };
    const Row rows[] = {
        {"a secret across the cut", "abc maker:pa55 def", 8, "abc ****"},
        {"a cut inside the mask", "abc maker:pa55 def", 6, "abc **"},
        {"a secret after the cut is not looked for", "abcdef maker:pa55", 6, "abcdef"},
        {"nothing to mask", "abcdef", 4, "abcd"},
        {"shorter than the cut", "ab maker:pa55", 100, "ab ****"},
    };
    engine::Log::setSecret("credential", "maker:pa55");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(engine::Log::maskedPrefix(row.text, row.maxBytes), row.expected);
    }
}

// A line of a size no message of ours has (a reply's text) is cut, masked
// before the cut, with its length named; one at the limit stays whole.
TEST_F(LogSecretTest, AVeryLongLineIsCutWithItsLength) {
    engine::Log::setSecret("credential", "maker:pa55");
    constexpr std::size_t kLimit = 16 * 1024;
    const std::string atLimit(kLimit, 'a');
    std::string acrossTheCut(kLimit + 50, 'b');
    acrossTheCut.replace(kLimit - 10, 10, "maker:pa55"); // 6 bytes of it before the cut
    LogCapture log;
    engine::Log::line(atLimit);
    engine::Log::print("text: %s", acrossTheCut.c_str());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], atLimit);
    EXPECT_EQ(log.lines()[1], "text: " + acrossTheCut.substr(0, kLimit - 10) +
                                  "**** (16440 bytes, first 16384 shown)");
}

TEST_F(LogSecretTest, ASecretIsReplacedOrForgottenByItsName) {
    engine::Log::setSecret("credential", "first:one");
    engine::Log::setSecret("other", "else:where");
    EXPECT_EQ(masked("first:one else:where"), "**** ****");

    engine::Log::setSecret("credential", "second:two");
    EXPECT_EQ(masked("first:one second:two else:where"), "first:one **** ****");

    engine::Log::setSecret("credential", "");
    engine::Log::setSecret("other", "");
    EXPECT_EQ(masked("second:two else:where"), "second:two else:where");
}

// Control characters of a line (from a reply, a file name) would act on the
// terminal or start a line of their own in the log file: every sink and the
// trace get them written out as \xHH; other text, UTF-8 included, stays.
TEST(LogControlTest, ControlCharactersAreWrittenVisibly) {
    struct Row {
        const char* reason;
        std::string text;
        const char* expected;
    };
    const Row rows[] = {
        {"a title and a clear-screen sequence", "a\x1b]0;owned\x07\x1b[2Jb",
         R"(a\x1B]0;owned\x07\x1B[2Jb)"},
        {"a new line and a carriage return", "one\ntwo\rthree", R"(one\x0Atwo\x0Dthree)"},
        {"DEL and a C1 control as UTF-8",
         "x\x7f\xc2\x9b"
         "2J",
         R"(x\x7F\xC2\x9B2J)"},
        {"a tab and a zero byte", std::string("t\tu\0v", 5), R"(t\x09u\x00v)"},
        {"UTF-8 and backslashes stay", "caf\xc3\xa9 \\x41 \xc2\xa9", "caf\xc3\xa9 \\x41 \xc2\xa9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        TraceCapture trace;
        LogCapture log;
        engine::Log::line(row.text);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], row.expected);
        ASSERT_EQ(trace.lines().size(), 1u);
        EXPECT_EQ(nlohmann::json::parse(trace.lines()[0])["text"], row.expected);
    }
}

} // namespace
