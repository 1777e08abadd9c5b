/*
 * Checks EncryptionUtil::XORM, which scrambles a range of a string in place with a repeating key
 * and restores it when run again with the same range and key. It returns 0 when done and -1 when
 * it refuses. A byte equal to its key byte is left alone, so text without NUL bytes never gains
 * one. Refusals, exact output bytes and round trips are tested in turn.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/EncryptionUtil.hpp"

namespace {

// Both ends of the range are inclusive: for "1234" the highest valid `last` is 3, and 4 is
// refused.
struct Refusal {
    const char* reason;
    std::string text;
    int first;
    int last;
    const char* key;
};

TEST(EncryptionUtilTest, RefusesBadRangesAndKeysWithoutTouchingTheText) {
    const std::vector<Refusal> rows = {
        {"empty key", "1234", 0, 3, ""},
        {"null key", "1234", 0, 3, nullptr},
        {"first after last", "1234", 2, 1, "KEY"},
        {"first below zero", "1234", -1, 3, "KEY"},
        {"last equal to the length", "1234", 0, 4, "KEY"},
        {"last far past the end", "1234", 0, 1000, "KEY"},
        {"empty text, whole range", "", 0, -1, "KEY"},
        {"negative last", "1234", 0, -2, "KEY"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.reason);
        std::string text = row.text;
        EXPECT_EQ(EncryptionUtil::XORM(text, row.first, row.last, row.key), -1);
        // A refusal must come before the first byte is changed, so a caller still holds its
        // original text.
        EXPECT_EQ(text, row.text);
    }
}

TEST(EncryptionUtilTest, ScramblesWithTheKeyRepeatingFromItsFirstByte) {
    // 'A'^'A' and 'B'^'B' would be NUL, so those bytes stay; the key wraps
    // after two bytes.
    std::string text = "ABCDEF";
    // From the third byte on: 'C'^'A' is 2, 'D'^'B' is 6, 'E'^'A' is 4 and 'F'^'B' is 4.
    ASSERT_EQ(EncryptionUtil::XORM(text, 0, 5, "AB"), 0);
    EXPECT_EQ(text, std::string("AB\x02\x06\x04\x04"));
}

TEST(EncryptionUtilTest, KeyRestartsAtFirstAndBytesOutsideTheRangeStay) {
    std::string text = "..12..";
    ASSERT_EQ(EncryptionUtil::XORM(text, 2, 3, "K"), 0);
    EXPECT_EQ(text, "..zy.."); // '1'^'K' = 'z', '2'^'K' = 'y'
}

TEST(EncryptionUtilTest, StoredDigitsMatchTheirSavedForm) {
    // The form existing saved games hold: "KEY_SELECTED_STAGE" scrambling "7".
    std::string text = "7";
    // '7' is 0x37 and 'K' is 0x4B, which gives 0x7C, the character '|'. A different result would
    // make existing saves unreadable.
    ASSERT_EQ(EncryptionUtil::XORM(text, 0, 0, "KEY_SELECTED_STAGE"), 0);
    EXPECT_EQ(text, "|");
}

TEST(EncryptionUtilTest, EveryBytePairNeverGivesNulAndComesBack) {
    for (int b = 1; b < 256; ++b) {
        // Starts at 1 because the key is a NUL-terminated string: a 0 here would be an empty key,
        // which is refused.
        for (int k = 1; k < 256; ++k) {
            const char key[2] = {static_cast<char>(k), '\0'};
            std::string text(1, static_cast<char>(b));
            ASSERT_EQ(EncryptionUtil::XORM(text, 0, 0, key), 0);
            ASSERT_NE(text[0], '\0') << "byte " << b << " key " << k;
            // Leaving the byte stays reversible: the second pass finds it equal again and skips
            // it, and no other non-zero byte can turn into the key byte.
            if (b == k) {
                ASSERT_EQ(text[0], static_cast<char>(b)) << "a byte equal to its key byte stays";
            }
            ASSERT_EQ(EncryptionUtil::XORM(text, 0, 0, key), 0);
            ASSERT_EQ(text, std::string(1, static_cast<char>(b))) << "byte " << b << " key " << k;
        }
    }
}

TEST(EncryptionUtilTest, RoundTripsTextsLongerThanTheKey) {
    const char* key = "KEY_STAGE_HIGHEST_SCORE80";
    const std::vector<std::string> texts = {
        "-2147483648",
        "2147483647",
        "0",
        std::string(200, '9'),                // many times the key's length
        "KEY_STAGE_HIGHEST_SCORE80 and more", // every byte equal to its key byte at first
        "\x7f\x80\xfe\xff high bytes",
    };
    for (const std::string& original : texts) {
        SCOPED_TRACE(original);
        std::string text = original;
        // The range is inclusive, so the last index is the size less one; an empty text would give
        // -1 and be refused.
        const int last = static_cast<int>(text.size()) - 1;
        ASSERT_EQ(EncryptionUtil::XORM(text, 0, last, key), 0);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        ASSERT_EQ(EncryptionUtil::XORM(text, 0, last, key), 0);
        EXPECT_EQ(text, original);
    }
}

} // namespace
