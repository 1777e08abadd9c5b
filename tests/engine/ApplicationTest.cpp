/*
 * Checks what the application object and its static settings answer: the exit code of a launch,
 * the live instance, the current language and the name. TestApp lets a test choose whether the
 * launch succeeds, and ScopedEnv sets the environment variables that the language is read from.
 * Language, name and environment belong to the whole process, so what one test leaves behind is
 * seen by the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/Application.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

class TestApp : public engine::Application {
public:
    explicit TestApp(bool ok) : m_ok(ok) {}
    bool applicationDidFinishLaunching() override {
        ++launches;
        return m_ok;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    int launches = 0;

private:
    bool m_ok;
};

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // A null value removes the variable for the test. The name is kept as a pointer and must
    // outlive this object. The old value is copied, since setenv may invalidate what getenv
    // returned; the optional tells a variable that was unset from one that was empty.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(ApplicationTest, RunReportsLaunchAndTheInstanceIsTheLiveApplication) {
    {
        TestApp app(true);
        EXPECT_EQ(engine::Application::getInstance(), &app);
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(app.launches, 1);
        // app is still alive while this second application launches. A launch that answers false
        // makes run() return 1 instead of 0.
        TestApp failing(false);
        EXPECT_EQ(failing.run(), 1);
    }
    EXPECT_EQ(engine::Application::getInstance(), nullptr);
}

TEST(ApplicationTest, LanguageComesFromTheSettingElseTheEnvironment) {
    struct Row {
        const char* reason;
        const char* lcAll;
        const char* lang;
        const char* language;
        const char* expected;
    };
    // The language is the part before the underscore, so "fr_FR.UTF-8" gives "fr", and the first
    // entry of a LANGUAGE list, so "ko:en" gives "ko". "C" names no language and is passed over.
    const Row rows[] = {
        {"LC_ALL wins", "ja_JP.UTF-8", "en_US.UTF-8", nullptr, "ja"},
        {"LANG next", nullptr, "fr_FR.UTF-8", "de", "fr"},
        {"C locale falls through to LANGUAGE", "C", nullptr, "ko:en", "ko"},
        {"nothing set", nullptr, nullptr, nullptr, "en"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        ScopedEnv a("LC_ALL", row.lcAll), b("LANG", row.lang), c("LANGUAGE", row.language);
        EXPECT_EQ(engine::Application::getCurrentLanguage(), row.expected);
    }
    ScopedEnv lang("LANG", "en_US.UTF-8");
    // The setting beats the English LANG above and is lowercased, "JA" becoming "ja".
    engine::Application::setCurrentLanguage("JA");
    EXPECT_EQ(engine::Application::getCurrentLanguage(), "ja");
    EXPECT_TRUE(engine::Application::isJapanese());
    engine::Application::setCurrentLanguage("");
    EXPECT_FALSE(engine::Application::isJapanese());
}

// A launcher that forgot the name gets a neutral one, and is told so once.
TEST(ApplicationTest, NameIsTheOneSetElseANeutralOneLoggedOnce) {
    using engine::Application;
    testsupport::LogCapture log;
    Application::setName("");
    EXPECT_EQ(Application::getName(), "unnamed-application");
    EXPECT_EQ(Application::getName(), Application::kUnnamed);
    // getName was called twice before this check, yet one line is expected, so asking for the name
    // repeatedly does not fill the log.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"no application name was set: its files are named "
                                       "'unnamed-application'"});
    Application::setName("puzzle");
    EXPECT_EQ(Application::getName(), "puzzle");
    Application::setName("");
    EXPECT_EQ(Application::getName(), Application::kUnnamed);
    EXPECT_EQ(log.lines().size(), 2u) << "unset again, it is said again";
}

} // namespace
