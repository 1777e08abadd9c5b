/*
 * Checks how integers travel to and from the key-value store: the number becomes decimal text, is
 * scrambled with its key and stored, and reading undoes this. The short set and get work on the
 * same shared store that the fixture's store() returns, so a test can write one way and inspect
 * the other. The longer forms take the store, the entry's name and the scrambling key separately.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/KeyValueStore.hpp"
#include "store/EncryptionUtil.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/support/EngineFixture.hpp"

namespace {

// A store of the test's own.
class UserEncryptionUtilTest : public testsupport::EngineFixture {
protected:
    static engine::KeyValueStore* store() { return engine::KeyValueStore::getInstance(); }
    // Stores text that set would never write, scrambled so that get can undo it. `plain` should
    // not be empty, as XORM refuses the range 0 to -1.
    static void storeRaw(const std::string& key, const std::string& plain) {
        std::string text = plain;
        EncryptionUtil::XORM(text, 0, static_cast<int>(text.size()) - 1, key.c_str());
        store()->setStringForKey(key, text);
    }
};

TEST_F(UserEncryptionUtilTest, AbsentEntriesGiveTheCallersDefault) {
    EXPECT_EQ(UserEncryptionUtil::get("KEY_SELECTED_STAGE", 1), 1);
    EXPECT_EQ(UserEncryptionUtil::get("KEY_GAMEMODE", 2), 2);
    EXPECT_EQ(UserEncryptionUtil::get("KEY_STAGE_STATUS7", 0), 0);
    // The string form takes no default: an absent entry reads as an empty string.
    EXPECT_EQ(UserEncryptionUtil::getStringForKey(store(), "KEY_SOUND", "KEY_SOUND"), "");
}

TEST_F(UserEncryptionUtilTest, StoredValuesComeBackExactlyIncludingZeroAndNegatives) {
    // Each value overwrites the one before under the same key; the two limits check that the text
    // form covers the whole int range.
    const std::vector<int> values = {0, 1, 7, 80, -1, -300, INT_MAX, INT_MIN};
    for (const int value : values) {
        SCOPED_TRACE(value);
        UserEncryptionUtil::set("KEY_SELECTED_STAGE", value);
        // 0 is a stored text, not an absent entry: the default 1 must not show.
        EXPECT_EQ(UserEncryptionUtil::get("KEY_SELECTED_STAGE", 1), value);
    }
}

TEST_F(UserEncryptionUtilTest, StoresTheScrambledDecimalTextUnderTheKey) {
    UserEncryptionUtil::setIntegerForKey(store(), "KEY_SELECTED_STAGE", "KEY_SELECTED_STAGE", 7);
    EXPECT_EQ(store()->getStringForKey("KEY_SELECTED_STAGE"), "|"); // '7' ^ 'K'
    UserEncryptionUtil::set("KEY_STAGE_SCORE12", -45);
    std::string expected = "-45";
    // The three bytes of "-45" are the range 0 to 2. The expected text comes from XORM itself, so
    // this checks that the entry's own key is used, not the arithmetic.
    EncryptionUtil::XORM(expected, 0, 2, "KEY_STAGE_SCORE12");
    EXPECT_EQ(store()->getStringForKey("KEY_STAGE_SCORE12"), expected);
    EXPECT_EQ(
        UserEncryptionUtil::getStringForKey(store(), "KEY_STAGE_SCORE12", "KEY_STAGE_SCORE12"),
        "-45");
}

TEST_F(UserEncryptionUtilTest, EveryWriteIsFlushedAtOnce) {
    UserEncryptionUtil::set("KEY_GAME_PLAY_TIME", 3);
    // A second connection only sees committed data.
    const engine::KeyValueStore other(store()->getDatabasePath());
    EXPECT_EQ(UserEncryptionUtil::get("KEY_GAME_PLAY_TIME", 0), 3);
    std::string text = other.getStringForKey("KEY_GAME_PLAY_TIME");
    // Scrambling a second time with the same key gives the plain text back.
    EncryptionUtil::XORM(text, 0, static_cast<int>(text.size()) - 1, "KEY_GAME_PLAY_TIME");
    EXPECT_EQ(text, "3");
}

TEST_F(UserEncryptionUtilTest, OddStoredTextsReadLikeTheirLeadingNumber) {
    struct Row {
        const char* reason;
        const char* plain;
        int expected;
    };
    // "abc" gives 0 and not the default of -1, because the default is only for an absent entry.
    // Numbers too large for an int stop at its limits instead of wrapping.
    const std::vector<Row> rows = {
        {"not a number", "abc", 0},
        {"digits then garbage", "12abc", 12},
        {"leading blanks", "  42", 42},
        {"too many digits saturates", "99999999999", INT_MAX},
        {"too many negative digits saturates", "-99999999999", INT_MIN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        storeRaw("KEY_STAGE_SCORE3", row.plain);
        EXPECT_EQ(UserEncryptionUtil::get("KEY_STAGE_SCORE3", -1), row.expected);
    }
}

TEST_F(UserEncryptionUtilTest, WithoutAStoreNothingIsWrittenAndDefaultsApply) {
    // A null store is accepted: the write does nothing and the reads give the default or an empty
    // string.
    UserEncryptionUtil::setIntegerForKey(nullptr, "KEY_SELECTED_STAGE", "KEY_SELECTED_STAGE", 5);
    EXPECT_EQ(UserEncryptionUtil::getIntegerForKey(nullptr, "KEY_SELECTED_STAGE",
                                                   "KEY_SELECTED_STAGE", 1),
              1);
    EXPECT_EQ(
        UserEncryptionUtil::getStringForKey(nullptr, "KEY_SELECTED_STAGE", "KEY_SELECTED_STAGE"),
        "");
    // Shows that the null store was not quietly replaced by the shared one.
    EXPECT_FALSE(store()->hasKey("KEY_SELECTED_STAGE"));
}

// Unlike the picture names, which are padded to two digits, stage 7 gives KEY_STAGE_STATUS7.
// Padding it would name a different entry, and the saved value would read as absent.
TEST_F(UserEncryptionUtilTest, StageKeysCarryTheNumberWithoutLeadingZeros) {
    EXPECT_EQ(UserEncryptionUtil::stageKey("KEY_STAGE_STATUS", 7), "KEY_STAGE_STATUS7");
    EXPECT_EQ(UserEncryptionUtil::stageKey("KEY_GAME_STARS_GOT", 80), "KEY_GAME_STARS_GOT80");
    UserEncryptionUtil::set(UserEncryptionUtil::stageKey("KEY_STAGE_STATUS", 7), 2);
    EXPECT_TRUE(store()->hasKey("KEY_STAGE_STATUS7"));
    EXPECT_FALSE(store()->hasKey("KEY_STAGE_STATUS07"));
}

} // namespace
