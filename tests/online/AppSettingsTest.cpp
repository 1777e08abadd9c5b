/*
 * Checks AppSettings through each way a value can reach it: the defaults, a JSON file, the
 * environment and a direct set. It also checks that secrets stay out of the log. The settings
 * instance and the environment belong to the whole process, so the fixture resets the settings
 * before and after each test and removes the variables afterwards. Where the environment is to
 * override the file, loadEnvironment is called after loadFile.
 */
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OnlineTestSupport.hpp"
#include "online/AppSettings.hpp"

namespace {

using onlinetest::TempDir;
using testsupport::LogCapture;

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { AppSettings::instance().resetToDefaults(); }
    void TearDown() override {
        // A variable left set would reach the loadEnvironment of a later test in the same process.
        // Removing one that was not set does no harm.
        unsetenv("TELLUMBO_SERVICE_BASE_URL");
        unsetenv("TELLUMBO_SERVICE_CREDENTIAL");
        unsetenv("TELLUMBO_GAMEFEAT_SITE_ID");
        AppSettings::instance().resetToDefaults();
    }

    static AppSettings& settings() { return AppSettings::instance(); }
    TempDir m_dir;
};

constexpr const char* kDigits = "0123456789";
constexpr const char* kHex = "0123456789abcdef";
// A null alphabet means that only the value's length is checked.
constexpr const char* kAny = nullptr;

// Stand-ins keep the shape the outside services expect.
TEST_F(AppSettingsTest, DefaultsAreStandInsOfTheRightShape) {
    struct Row {
        const char* key;
        std::size_t length;
        const char* alphabet; // kAny: any characters
    };
    const Row rows[] = {
        {AppSettings::kServiceBaseUrl, 0, kAny}, // no service
        {AppSettings::kServiceCredential, 0, kAny},
        {AppSettings::kGameFeatSiteId, 4, kDigits},
        {AppSettings::kLeaderboardId, 18, kAny},
        {AppSettings::kLeaderboardKey, 40, kHex},
        {AppSettings::kPlayHavenPlacement1, 32, kHex},
        {AppSettings::kPlayHavenPlacement2, 32, kHex},
        {AppSettings::kAppExTradeNumber, 1, kDigits},
        {AppSettings::kAppExTradeKey, 32, kAny},
        {AppSettings::kAppExTradeShowParam, 1, kDigits},
        {AppSettings::kAdstirMediaId, 14, kAny},
        {AppSettings::kAdstirFrameNo, 1, kAny},
        {AppSettings::kSmartMadAppId, 16, kHex},
        {AppSettings::kSmartMadSlotId, 8, kDigits},
        {AppSettings::kAdlantisPublisherId, 13, kAny},
        {AppSettings::kAdfurikunAppId1, 24, kHex},
        {AppSettings::kAdfurikunAppId2, 24, kHex},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const std::string& value = settings().get(row.key);
        EXPECT_EQ(value.size(), row.length) << value;
        if (row.alphabet != kAny) {
            // npos means that no character lies outside the alphabet.
            EXPECT_EQ(value.find_first_not_of(row.alphabet), std::string::npos) << value;
        }
    }
    EXPECT_FALSE(settings().get(AppSettings::kShareLink).empty());
    // An unknown key reads as an empty string, just like a setting whose value is empty, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(settings().get("no_such_key"), "");
}

TEST_F(AppSettingsTest, TheEnvironmentOverridesTheFile) {
    // The file gives four values and the environment two of them again, so the test sees both
    // replaced and untouched ones. The number 42 is written without quotes and must still be
    // readable through getInt.
    m_dir.write("settings.json", R"({"service_base_url": "http://file.example:8080",
        "service_credential": "file:pw", "appextrade_number": 42, "gamefeat_site_id": "1234"})");
    ASSERT_TRUE(settings().loadFile(m_dir.file("settings.json")));
    setenv("TELLUMBO_SERVICE_BASE_URL", "http://env.example", 1);
    setenv("TELLUMBO_SERVICE_CREDENTIAL", "env:pw", 1);
    settings().loadEnvironment();
    EXPECT_EQ(settings().get(AppSettings::kServiceBaseUrl), "http://env.example");
    EXPECT_EQ(settings().get(AppSettings::kServiceCredential), "env:pw");
    EXPECT_EQ(settings().getInt(AppSettings::kAppExTradeNumber), 42);
    EXPECT_EQ(settings().get(AppSettings::kGameFeatSiteId), "1234");

    // The variables are still set at this point, so the empty address shows that a reset does not
    // read the environment again.
    settings().resetToDefaults();
    EXPECT_EQ(settings().get(AppSettings::kServiceBaseUrl), "");
}

TEST_F(AppSettingsTest, ABadFileChangesNothing) {
    struct Row {
        const char* reason;
        const char* text; // null: no file
    };
    // The last two rows put a good address before the bad value. It must not be taken over, so a
    // file counts as a whole or not at all.
    const Row rows[] = {
        {"missing file", nullptr},
        {"not JSON", "service_base_url = http://x"},
        {"an array", R"(["http://x"])"},
        {"a value that is an object", R"({"service_base_url": "http://x", "leaderboard_id": {}})"},
        {"a value that is a fraction",
         R"({"service_base_url": "http://x", "appextrade_number": 1.5})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const std::string path = m_dir.file("bad.json");
        // Clears away an earlier row's file, so that a null text really means no file; removing
        // one that is not there just fails without effect.
        std::remove(path.c_str());
        if (row.text != nullptr) {
            m_dir.write("bad.json", row.text);
        }
        LogCapture log;
        EXPECT_FALSE(settings().loadFile(path));
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(settings().get(AppSettings::kServiceBaseUrl), "");
    }
}

TEST_F(AppSettingsTest, ValuesAreNeverLogged) {
    // The unknown key "nonsense" does not make the file bad: it still loads.
    m_dir.write("settings.json", R"({"service_credential": "user:VerySecret", "nonsense": "x"})");
    LogCapture log;
    ASSERT_TRUE(settings().loadFile(m_dir.file("settings.json")));
    setenv("TELLUMBO_SERVICE_CREDENTIAL", "user:AlsoSecret", 1);
    settings().loadEnvironment();
    // A text where a number is expected reads as 0, and whatever is logged about it must not quote
    // it.
    settings().set(AppSettings::kAppExTradeNumber, "user:VerySecret");
    EXPECT_EQ(settings().getInt(AppSettings::kAppExTradeNumber), 0);
    // Both secret values contain "Secret", so one search covers the file, the environment and the
    // direct set.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
    }
}

// However the credential is given, the log masks it from then on (a reply
// may echo it); back to the defaults, it is forgotten.
TEST_F(AppSettingsTest, TheLogMasksTheCredentialHoweverItIsGiven) {
    struct Row {
        const char* reason;
        // A std::function, because the file row captures the fixture to reach its directory, which
        // a plain function pointer could not do.
        std::function<void()> give;
    };
    const Row rows[] = {
        {"set", [] { settings().set(AppSettings::kServiceCredential, "user:Hidden-1"); }},
        {"from a file",
         [this] {
             m_dir.write("settings.json", R"({"service_credential": "user:Hidden-1"})");
             ASSERT_TRUE(settings().loadFile(m_dir.file("settings.json")));
         }},
        {"from the environment",
         [] {
             setenv("TELLUMBO_SERVICE_CREDENTIAL", "user:Hidden-1", 1);
             settings().loadEnvironment();
             // Removed once it has been read, so the masking below has to rest on the loaded
             // setting.
             unsetenv("TELLUMBO_SERVICE_CREDENTIAL");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        row.give();
        // Made after the credential is given, so that lines logged while loading are not compared
        // below.
        LogCapture log;
        engine::Log::print("echo user:Hidden-1 / Basic dXNlcjpIaWRkZW4tMQ==");
        // After the reset the same text must pass unmasked, which shows that the log has let go of
        // the credential.
        settings().resetToDefaults();
        engine::Log::print("echo user:Hidden-1");
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"echo **** / Basic ****", "echo user:Hidden-1"}));
    }
}

TEST_F(AppSettingsTest, IntegersReadOnlyWholeNumbers) {
    struct Row {
        const char* text;
        int value;
    };
    // 99999999999 does not fit a 32-bit int and reads as 0 rather than as the largest value. Empty
    // and non-numeric texts give 0 too, so a 0 does not tell a bad value from a real zero.
    const Row rows[] = {{"17", 17}, {"-3", -3}, {"", 0}, {"abc", 0}, {"99999999999", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        settings().set(AppSettings::kAppExTradeShowParam, row.text);
        EXPECT_EQ(settings().getInt(AppSettings::kAppExTradeShowParam), row.value);
    }
}

} // namespace
