/*
 * Checks how IconAds::slotAfter picks the next icon: it goes up from the slot shown, passes over
 * empty ones and wraps from 9 to 0.
 */
#include "online/IconAds.hpp"

#include <initializer_list>

#include <gtest/gtest.h>

namespace {

IconAds::Filled slots(std::initializer_list<int> filled) {
    // The braces start every slot as empty; the listed numbers index the array unchecked, so they
    // must lie within 0 to 9.
    IconAds::Filled result{};
    for (const int slot : filled) {
        result[slot] = true;
    }
    return result;
}

TEST(IconAdsRotationTest, TheNextIconIsTheNextFilledSlotRoundAllTen) {
    struct Row {
        const char* reason;
        IconAds::Filled filled;
        int shown;
        int next;
    };
    // -1 means no slot, both as the one shown and as the result.
    const Row rows[] = {
        {"none shown yet: the first filled", slots({0, 3}), -1, 0},
        {"the empty slots between are passed over", slots({0, 3}), 0, 3},
        {"from the last filled back to the first", slots({0, 3}), 3, 0},
        {"the last slot takes its turn", slots({0, 9}), 0, 9},
        {"from the last slot on to the first", slots({0, 9}), 9, 0},
        {"only the last slot filled, none shown yet", slots({9}), -1, 9},
        {"the only filled slot comes again", slots({5}), 5, 5},
        {"every slot filled", slots({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 8, 9},
        {"none filled", slots({}), 4, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(IconAds::slotAfter(row.shown, row.filled), row.next);
    }
}

} // namespace
