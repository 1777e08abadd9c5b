/*
 * Checks the rules that settle what a write leaves behind when the file may hold a value the game
 * has not read. SavedOrder::ruleFor picks a merge function by the key's name, or gives nullptr
 * where the latest write simply stands. A merge takes the key and the scrambled texts on disk,
 * last seen and now written, and returns the scrambled text to store. The rows use plain integers,
 * encoded before the merge and decoded after it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "store/SavedOrder.hpp"
#include "store/UserEncryptionUtil.hpp"

namespace {

// Keeps nullopt as nullopt, so an absent entry stays distinct from a stored 0. The text depends on
// the key, so it has to be encoded with the key it is merged under.
std::optional<std::string> scrambled(const std::string& key, std::optional<int> value) {
    if (!value) {
        return std::nullopt;
    }
    return UserEncryptionUtil::encodeInteger(*value, key.c_str());
}

// A write meeting the file: what the file holds, what the game had read
// before writing (nullopt: nothing, so it used its default), what it wrote.
struct OrderRow {
    const char* reason;
    const char* key;
    std::optional<int> onDisk;
    std::optional<int> seen;
    int written;
    int stored;
};

TEST(SavedOrderTest, OrderedEntriesNeverFallAndCountersAddWhatTheyCounted) {
    // Ordered entries keep the higher valid value; a status of 7 or -1, or 9 stars, counts as
    // none, so the write stands. The counter adds what was counted since the last read: 7 on disk,
    // 5 seen and 7 written give 7 + (7 - 5) = 9. Nothing seen counts as 0, and the sum stops at
    // INT_MAX.
    const std::vector<OrderRow> rows = {
        {"a cleared stage is not reopened by a status read as a default", "KEY_STAGE_STATUS1", 2,
         std::nullopt, 1, 2},
        {"clearing an open stage raises it", "KEY_STAGE_STATUS1", 1, 1, 2, 2},
        {"another copy's clear of the next stage stays", "KEY_STAGE_STATUS12", 2, 0, 1, 2},
        {"an absent status takes the write", "KEY_STAGE_STATUS80", std::nullopt, std::nullopt, 1,
         1},
        {"a tampered status, which the map reads as locked, can still be unlocked",
         "KEY_STAGE_STATUS3", 7, 7, 1, 1},
        {"a negative status counts as none too", "KEY_STAGE_STATUS3", -1, -1, 1, 1},
        {"stars never fall", "KEY_GAME_STARS_GOT5", 3, std::nullopt, 2, 3},
        {"more stars rise", "KEY_GAME_STARS_GOT5", 2, 2, 3, 3},
        {"stars out of range count as none", "KEY_GAME_STARS_GOT5", 9, 9, 1, 1},
        {"a best total read as 0 while locked does not lower the saved one",
         "KEY_STAGE_HIGHEST_SCORE1", 24097, std::nullopt, 13250, 24097},
        {"a better total replaces it", "KEY_STAGE_HIGHEST_SCORE1", 24097, 24097, 30000, 30000},
        {"a negative best is any number", "KEY_STAGE_HIGHEST_SCORE1", -5, -5, 100, 100},
        {"a shown help stays shown", "KEY_ITEM_HELP_SHOW_TIME", 1, std::nullopt, 0, 1},
        {"the first result screen counts one", "KEY_GAME_PLAY_TIME", std::nullopt, std::nullopt, 1,
         1},
        {"a count read as 0 while locked adds its one to the saved count", "KEY_GAME_PLAY_TIME", 5,
         std::nullopt, 1, 6},
        {"another copy's count is kept and this one added", "KEY_GAME_PLAY_TIME", 7, 5, 6, 8},
        {"two counts made before a commit add both", "KEY_GAME_PLAY_TIME", 7, 5, 7, 9},
        {"the count stays at the top of the range", "KEY_GAME_PLAY_TIME", INT_MAX, 3, 4, INT_MAX},
    };
    for (const OrderRow& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto merge = SavedOrder::ruleFor(row.key);
        // Fatal, because the function is called just below.
        ASSERT_NE(merge, nullptr);
        const std::string written = *scrambled(row.key, row.written);
        const std::string stored =
            merge(row.key, scrambled(row.key, row.onDisk), scrambled(row.key, row.seen), written);
        // No row expects -99, so a result that fell back to this default cannot pass for a right
        // one.
        EXPECT_EQ(UserEncryptionUtil::decodeInteger(stored, row.key, -99), row.stored);
    }
}

TEST(SavedOrderTest, EveryOtherEntryIsTheLatestWrite) {
    // Includes near misses of the ruled names: a rule needs a stage number made of digits alone
    // after its prefix, or the counter's exact name.
    const char* const keys[] = {
        "KEY_SELECTED_STAGE",      // the stage chosen last
        "KEY_STAGE_SCORE4",        // the latest attempt's score, lower or not
        "KEY_GAME_TIME_REMAINING", // the latest clear's time
        "KEY_SOUND",               // the switch goes both ways
        "KEY_STAGE_STATUS",        // no stage number
        "KEY_STAGE_STATUS4x",      // not a stage number
        "KEY_GAME_PLAY_TIMES",     // not the counter
        "device_id",
    };
    for (const char* key : keys) {
        EXPECT_EQ(SavedOrder::ruleFor(key), nullptr) << key;
    }
}

} // namespace
