// The rules every screen shares through Util: which stage is chosen, the
// application language, and how pictures are named.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Application.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HostAccess.hpp"
#include "engine/KeyValueStore.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempDir.hpp"

namespace {

// Answers each static call with a found string, but fills in the text and counts the call only for
// getApplicationLanguage. Asking for another method therefore leaves `asked` at 0 and gives an
// empty text.
class LanguageHost : public engine::HostAccess {
public:
    std::string language;
    int asked = 0;

protected:
    engine::HostResult invokeStatic(const char*, const char* method, const char*,
                                    const std::vector<engine::HostArg>&) override {
        engine::HostResult result;
        result.kind = engine::HostResult::Kind::String;
        result.found = true;
        // Made into a string because == on two char pointers would compare addresses.
        if (std::string(method) == "getApplicationLanguage") {
            ++asked;
            result.text = language;
        }
        return result;
    }
};

class ScreenRulesTest : public ::testing::Test {
protected:
    // The store is a singleton, so an instance left by another test is dropped once the name and
    // the writable path are in place; the next use then starts a new one.
    void SetUp() override {
        engine::Application::setName("puzzle");
        engine::FileUtils::getInstance()->setWritablePath(m_dir.path());
        engine::KeyValueStore::destroyInstance();
    }
    // The host is a local of the test body and already gone here, so its pointer is withdrawn
    // first. The store is closed before the writable path is emptied.
    void TearDown() override {
        engine::HostAccess::install(nullptr);
        engine::KeyValueStore::destroyInstance();
        engine::FileUtils::getInstance()->setWritablePath("");
    }

    testsupport::TempDir m_dir;
    testsupport::LogCapture m_logs;
};

struct StageRow {
    const char* reason;
    // Empty means that no entry is written, which is not the same as a stored 0: both choose stage
    // 1, but only the 0 is logged.
    std::optional<int> stored;
    int chosen;
    bool logged;
};

class SelectedStageTest : public ScreenRulesTest, public ::testing::WithParamInterface<StageRow> {};

// Writes through UserEncryptionUtil and reads through Util, so the two must agree on the key's
// name and on the scrambling.
TEST_P(SelectedStageTest, IsTheStoredStageWhenItIsOne) {
    const StageRow& row = GetParam();
    if (row.stored)
        UserEncryptionUtil::set("KEY_SELECTED_STAGE", *row.stored);
    EXPECT_EQ(Util::selectedStage(), row.chosen);
    // Fatal, because the first log line is read below.
    ASSERT_EQ(m_logs.size(), row.logged ? 1u : 0u);
    if (row.logged) {
        // Dereferences `stored`, so a row with `logged` set must also have a stored value.
        EXPECT_EQ(m_logs.lines().at(0),
                  "selected stage " + std::to_string(*row.stored) + " out of range, using 1");
    }
}

// Stages 1 to 80 are accepted. 0 and 81 lie just outside: 81 gives stage 1 and the line "selected
// stage 81 out of range, using 1".
INSTANTIATE_TEST_SUITE_P(Stages, SelectedStageTest,
                         ::testing::Values(StageRow{"nothing stored", std::nullopt, 1, false},
                                           StageRow{"a middle stage", 37, 37, false},
                                           StageRow{"the last stage", 80, 80, false},
                                           StageRow{"zero", 0, 1, true},
                                           StageRow{"past the last stage", 81, 1, true},
                                           StageRow{"negative", -4, 1, true}));

// An empty string in hostAnswer is still an answer: the host is installed and asked. Only nullopt
// leaves the host out.
struct LanguageRow {
    const char* reason;
    std::optional<std::string> hostAnswer; // no host at all when empty
    bool japanese;
};

class ApplicationLanguageTest : public ScreenRulesTest,
                                public ::testing::WithParamInterface<LanguageRow> {};

// The whole answer has to equal "ja"; a prefix is not enough, so "ja_JP" counts as not Japanese.
TEST_P(ApplicationLanguageTest, IsJapaneseForExactlyJa) {
    const LanguageRow& row = GetParam();
    LanguageHost host;
    if (row.hostAnswer) {
        host.language = *row.hostAnswer;
        engine::HostAccess::install(&host);
    }
    EXPECT_EQ(Util::isApplicationJapanese(), row.japanese);
    // One call to isApplicationJapanese reaches the host exactly once; without an installed host
    // the count stays 0 and the answer is false.
    EXPECT_EQ(host.asked, row.hostAnswer ? 1 : 0) << "the host is asked each time";
}

INSTANTIATE_TEST_SUITE_P(Languages, ApplicationLanguageTest,
                         ::testing::Values(LanguageRow{"ja", "ja", true},
                                           LanguageRow{"en", "en", false},
                                           LanguageRow{"a locale with a region", "ja_JP", false},
                                           LanguageRow{"a display name", "日本語", false},
                                           LanguageRow{"an empty answer", "", false},
                                           LanguageRow{"no host", std::nullopt, false}));

// `made` already holds the finished name. The Util calls sit in the parameter list, which gtest
// evaluates while registering the tests, before any SetUp, so those functions must work without
// engine state prepared by a fixture.
struct NameRow {
    const char* reason;
    std::string made;
    std::string expected;
};

class PictureNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(PictureNameTest, FollowsTheNamingOfThePictures) {
    EXPECT_EQ(GetParam().made, GetParam().expected);
}

// numberedFrame pads to two digits and then adds the ending, ".png" unless another is given. In
// the last row it gives obj_bestscore_07.png, and localizedImage then puts _en before .png, which
// makes obj_bestscore_07_en.png. The order matters, as a name without .png gets no suffix.
INSTANTIATE_TEST_SUITE_P(
    Names, PictureNameTest,
    ::testing::Values(
        NameRow{"Japanese keeps the name", Util::localizedImage("4.clear/ttl_clear.png", true),
                "4.clear/ttl_clear.png"},
        NameRow{"other languages take _en before .png",
                Util::localizedImage("4.clear/ttl_clear.png", false), "4.clear/ttl_clear_en.png"},
        NameRow{"a name without .png is left as it is", Util::localizedImage("noextension", false),
                "noextension"},
        NameRow{"one digit gets a leading zero", Util::numberedFrame("obj_pin_", 1),
                "obj_pin_01.png"},
        NameRow{"zero too", Util::numberedFrame("stage_star_", 0), "stage_star_00.png"},
        NameRow{"two digits stand alone", Util::numberedFrame("obj_nosuke_", 12),
                "obj_nosuke_12.png"},
        NameRow{"another ending", Util::numberedFrame("btn_sns_", 2, "_en.png"),
                "btn_sns_02_en.png"},
        NameRow{"both together",
                Util::localizedImage(Util::numberedFrame("obj_bestscore_", 7), false),
                "obj_bestscore_07_en.png"}));

} // namespace
