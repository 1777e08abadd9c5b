#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "desktop/window/DesktopHost.hpp"
#include "engine/HostAccess.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"
#include "online/CommonFunction.hpp"
#include "tests/online/HostOperationTable.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace {

using nlohmann::json;

// Turns recorded arguments into a JSON array, in call order, so that they compare directly with
// the arguments listed in the operation table. The type is kept: the text "1" and the integer 1
// stay different. A kind outside the four cases adds nothing, which leaves the array too short to
// match.
json argsAsJson(const std::vector<engine::HostArg>& args) {
    json list = json::array();
    for (const auto& arg : args) {
        switch (arg.kind()) {
        case engine::HostArg::Kind::String:
            list.push_back(arg.text());
            break;
        case engine::HostArg::Kind::Int:
            list.push_back(arg.integer());
            break;
        case engine::HostArg::Kind::Bool:
            list.push_back(arg.boolean());
            break;
        case engine::HostArg::Kind::Float:
            list.push_back(arg.real());
            break;
        }
    }
    return list;
}

class DesktopHostTest : public testing::Test {
protected:
    void SetUp() override { m_host.install(); }

    bool logged(const std::string& text) const { return m_log.has(text); }

    // The bridge is one shared instance for the whole process, so what differs between tests is
    // the host installed behind it.
    CommonFunction& bridge() { return *CommonFunction::getInstance(); }

    DesktopHost m_host;
    testsupport::LogCapture m_log;
};

TEST_F(DesktopHostTest, AnswersTheDeviceQuestionsWithTheDesktopsOwn) {
    struct utsname system {};
    ASSERT_EQ(uname(&system), 0);
    m_host.setApplicationLanguage(hosttable::kChinese);

    EXPECT_EQ(bridge().getApplicationLanguage(), hosttable::kChinese);
    EXPECT_TRUE(bridge().checkNetworkConnection());
    EXPECT_EQ(bridge().getPackageName(), "com.korvanite.tellumbo");
    // regex_match must fit the entire string: 1.2.3 passes, while 1.2 or 1.2.3-beta fails.
    EXPECT_TRUE(std::regex_match(bridge().getPackageVersion(), std::regex(R"(\d+\.\d+\.\d+)")))
        << bridge().getPackageVersion();
    EXPECT_EQ(bridge().getOSVersion(), system.release);
    const std::string model = bridge().getModelName();
    EXPECT_NE(model.find(system.machine), std::string::npos) << model;
    EXPECT_EQ(model.find(system.nodename), std::string::npos) << "the host name is private";
    EXPECT_FALSE(bridge().hasSignedInGooglePlayServices());
    EXPECT_EQ(bridge().getFacebookFriendCount(), 0);
    EXPECT_EQ(bridge().getFacebookID(), "");
}

TEST_F(DesktopHostTest, OffersEveryBridgeMethodAndRecordsIt) {
    testsupport::TraceRecorder recorder;
    for (const auto& op : hosttable::operations()) {
        SCOPED_TRACE(op.method);
        // Both records are emptied before each operation, so the single call expected below can
        // only come from this one.
        m_host.clearCalls();
        recorder.clear();
        op.invoke(bridge());
        const std::vector<json> trace = recorder.all();
        const auto calls = m_host.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, op.method);
        EXPECT_EQ(argsAsJson(calls[0].args), op.args);
        ASSERT_FALSE(trace.empty());
        // Only the last event is checked; the operation may leave others in the trace before it.
        EXPECT_EQ(trace.back()["event"], "host");
        EXPECT_EQ(trace.back()["found"], true);
    }
}

TEST_F(DesktopHostTest, WhatADeviceHostLacksIsNotFoundHereEither) {
    const hosttable::MissingCall rows[] = {
        {DesktopHost::kHostClass, "getApplicationLanguage", "()Z", "wrong result type"},
        {DesktopHost::kHostClass, "initLeaderboard", "()V", "the bridge's name, not the host's"},
        {DesktopHost::kHostClass, "initGameFeat", "(Ljava/lang/String;)V", "no such host method"},
        {"com/korvanite/other/Thing", "initWebView", "()V", "another class"},
    };
    for (const hosttable::MissingCall& row : rows) {
        SCOPED_TRACE(row.reason);
        m_log.clear();
        // The character after the opening parenthesis tells whether the signature takes an object:
        // "(Ljava/lang/String;)V" has 'L' there and gets one text argument, "()V" has ')' and gets
        // none. The arguments thus fit the signature, and the call fails for the row's reason
        // alone.
        const std::vector<engine::HostArg> args = row.signature[1] == 'L'
                                                      ? std::vector<engine::HostArg>{"x"}
                                                      : std::vector<engine::HostArg>{};
        const auto result = engine::HostAccess::call(row.cls, row.method, row.signature, args);
        EXPECT_FALSE(result.found);
        EXPECT_FALSE(result.boolean);
        EXPECT_EQ(m_log.size(), 1u);
    }
    // A call that is not found must leave no record, unlike those made through the bridge in the
    // test above.
    EXPECT_TRUE(m_host.calls().empty());
}

TEST_F(DesktopHostTest, KeepsTheLastDialogForTheWindow) {
    EXPECT_FALSE(m_host.lastDialog());
    bridge().showDialogAds("first", "m", "c", "i", "http://one/");
    // No dismissal comes between the two calls: the second dialog has to replace the first, in all
    // five fields.
    bridge().showDialogAds(hosttable::kChinese.c_str(), hosttable::kEmoji.c_str(), "Cancel",
                           "Install", "http://two/");
    const auto dialog = m_host.lastDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, hosttable::kChinese);
    EXPECT_EQ(dialog->message, hosttable::kEmoji);
    EXPECT_EQ(dialog->cancelLabel, "Cancel");
    EXPECT_EQ(dialog->installLabel, "Install");
    EXPECT_EQ(dialog->link, "http://two/");
    m_host.dismissDialog();
    EXPECT_FALSE(m_host.lastDialog());
}

TEST_F(DesktopHostTest, AHostThatIsGoneAnswersNothing) {
    m_host.setApplicationLanguage("ja");
    m_host.uninstall();
    EXPECT_EQ(bridge().getApplicationLanguage(), "");
    {
        // A different language from the first host's "ja" shows which of the two answers.
        DesktopHost other;
        other.setApplicationLanguage("en");
        other.install();
        EXPECT_EQ(bridge().getApplicationLanguage(), "en");
    }
    // The second host was never uninstalled by hand; the end of its scope must have cleared the
    // current host.
    EXPECT_EQ(engine::HostAccess::current(), nullptr);
    EXPECT_FALSE(bridge().checkNetworkConnection());
}

// OpenURL with a stand-in browser first on the PATH that writes down the
// arguments it got.
class DesktopHostOpenUrlTest : public DesktopHostTest {
protected:
    void SetUp() override {
        DesktopHostTest::SetUp();
        // The process number keeps test processes that run at the same time out of each other's
        // directory.
        m_dir = std::filesystem::temp_directory_path() /
                ("tellumbo-openurl-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        const auto opener = m_dir / "xdg-open";
        std::ofstream(opener)
            << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$TELLUMBO_TEST_MARKER\"\n";
        chmod(opener.c_str(), 0755);
        m_marker = m_dir / "opened";
        const char* path = std::getenv("PATH");
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        m_oldPath = path ? path : "";
        setenv("PATH", (m_dir.string() + ":" + m_oldPath).c_str(), 1);
        setenv("TELLUMBO_TEST_MARKER", m_marker.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_oldPath.c_str(), 1);
        unsetenv("TELLUMBO_TEST_MARKER");
        std::filesystem::remove_all(m_dir);
        DesktopHostTest::TearDown();
    }

    // Every run of the stand-in browser ("argument count|first argument"),
    // once the one for `last` has run: it runs apart from the game, so this
    // waits for it, a few seconds at most.
    std::string openedUntil(const std::string& last) const {
        const std::string line = "1|" + last + "\n";
        std::string text;
        // 500 rounds of 10 ms make about five seconds. On a timeout the text read so far is
        // returned, so the caller's comparison fails and shows it.
        for (int i = 0; i < 500; ++i) {
            // Opened anew each round: the file does not exist until the script has first run, and
            // reading it then just gives an empty text.
            std::ifstream in(m_marker);
            std::stringstream content;
            content << in.rdbuf();
            text = content.str();
            if (text.find(line) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_marker;
    std::string m_oldPath;
};

TEST_F(DesktopHostOpenUrlTest, HeadlessRunsOnlyLogTheAddress) {
    m_host.setHeadless(true);
    bridge().OpenURL("https://example.org/", false);
    EXPECT_TRUE(logged("OpenURL: https://example.org/"));
    // The windowed call proves the stand-in browser runs at all.
    m_host.setHeadless(false);
    bridge().OpenURL("https://example.org/windowed", false);
    // The whole text is compared, so a line already left by the headless call would fail the test
    // too.
    EXPECT_EQ(openedUntil("https://example.org/windowed"), "1|https://example.org/windowed\n");
}

TEST_F(DesktopHostOpenUrlTest, WindowedRunsHandTheAddressOverAsOneArgument) {
    m_host.setHeadless(false);
    // A shell would split this at the space and the semicolon and expand the $(id). The leading
    // "1|" in the expected line proves that it arrived as one argument, unchanged.
    const std::string url = "http://example.org/a b;touch x$(id)'\"";
    bridge().OpenURL(url.c_str(), true);
    EXPECT_TRUE(logged("OpenURL: " + url));
    EXPECT_EQ(openedUntil(url), "1|" + url + "\n");
}

TEST_F(DesktopHostOpenUrlTest, OnlyWebAddressesAreOpened) {
    m_host.setHeadless(false);
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-version", ""}) {
        SCOPED_TRACE(url);
        bridge().OpenURL(url, false);
        EXPECT_TRUE(logged(std::string("OpenURL: ") + url));
    }
    // An accepted address goes last to give the wait something to end on; its line must then be
    // the only one.
    bridge().OpenURL("https://example.org/last", false);
    EXPECT_EQ(openedUntil("https://example.org/last"), "1|https://example.org/last\n");
    // Four refused addresses and one opened: refusal does not keep a call from being recorded.
    EXPECT_EQ(m_host.callsTo("OpenURL").size(), 5u);
}

} // namespace
