/*
 * Checks engine::NumberText against the C library itself: reading against strtof, writing against
 * snprintf. Both of those follow the current locale, so each reference is worked out while the "C"
 * locale still holds, and the conversion is then repeated while a testsupport::CommaLocale is
 * alive, which must change nothing. Where that locale cannot be set, the comma part is skipped.
 * parseFinite and parseInteger are stricter than strtof, so they have tables of their own that say
 * what is refused.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/NumberText.hpp"
#include "tests/support/CommaLocale.hpp"

namespace {

using engine::NumberText;

// strtof in the "C" locale is the reference: the text it takes, the value,
// and whether it sets ERANGE.
struct Reference {
    float value;
    std::size_t length;
    bool inRange;
};

// strtof sets errno on a range error but never clears it, so a leftover ERANGE would spoil the
// next row without the reset. Where no number is found, end stays at text: "abc" gives value 0 and
// length 0, while "1e+" gives 1 and length 1.
Reference strtofInC(const char* text) {
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    return {value, static_cast<std::size_t>(end - text), errno != ERANGE};
}

// NaN is unequal even to itself, so only its kind and sign are compared. Other values are compared
// byte by byte because == takes -0 for 0: "-1e-400" must give -0, and a lost sign would go unseen.
void expectSameAs(const Reference& expected, const NumberText::Scan& got) {
    EXPECT_EQ(got.length, expected.length);
    EXPECT_EQ(got.inRange, expected.inRange);
    if (std::isnan(expected.value)) {
        EXPECT_TRUE(std::isnan(got.value));
        EXPECT_EQ(std::signbit(got.value), std::signbit(expected.value));
    } else {
        EXPECT_EQ(std::memcmp(&got.value, &expected.value, sizeof(float)), 0)
            << std::hexfloat << got.value << " against " << expected.value;
    }
}

// The first text is 1e400 and the second 1e-401, both written without an exponent. Definitions in
// one file are initialised from top to bottom, so the strings must stand above the pointers into
// them, and those above kScanRows, which copies the pointers.
const std::string kFourHundredDigitsText = "1" + std::string(400, '0');
const std::string kFourHundredZerosThenOneText = "0." + std::string(400, '0') + "1";
const char* const kFourHundredDigits = kFourHundredDigitsText.c_str();
const char* const kFourHundredZerosThenOne = kFourHundredZerosThenOneText.c_str();

struct ScanRow {
    const char* reason;
    const char* text;
};

// Range depends on the whole number and not on the exponent alone: "0.0001e400" is 1e396, still
// too large. "2,3" must stop after one character, where a reader that followed a comma locale
// would take all three.
const ScanRow kScanRows[] = {
    {"a script coordinate", "320.5"},
    {"a negative whole number", "-3"},
    {"a plus sign", "+5"},
    {"two signs are no number", "+-5"},
    {"an exponent", "1.25e2"},
    {"a dangling exponent is left out", "1e+"},
    {"only a fraction", ".5"},
    {"a point at the end", "5."},
    {"hexadecimal", "0x1.8p3"},
    {"0x without digits is 0", "0xg"},
    {"infinity", "-infinity"},
    {"NaN", "nan"},
    {"too large: infinity, out of range", "1e50"},
    {"too large, negative", "-1e50"},
    {"too large even for double", "1e400"},
    {"too small: 0, out of range", "1e-50"},
    {"too small even for double", "-1e-400"},
    {"subnormal: kept, out of range", "1e-40"},
    {"too large for double without an exponent", kFourHundredDigits},
    {"too small for double without an exponent", kFourHundredZerosThenOne},
    {"a small mantissa with a large exponent", "0.0001e400"},
    {"the largest float", "3.40282347e38"},
    {"a number, then a comma", "2,3"},
    {"letters", "abc"},
    {"nothing", ""},
};

class NumberTextScanTest : public testing::TestWithParam<ScanRow> {};

TEST_P(NumberTextScanTest, TakesWhatStrtofTakesInTheCLocale) {
    const ScanRow& row = GetParam();
    SCOPED_TRACE(row.text);
    expectSameAs(strtofInC(row.text), NumberText::scanFloat(row.text));
}

TEST_P(NumberTextScanTest, TakesTheSameUnderACommaLocale) {
    const ScanRow& row = GetParam();
    SCOPED_TRACE(row.text);
    // Taken before the comma locale is set: under it strtof would stop at the point of "320.5" and
    // report 320 with length 3.
    const Reference inC = strtofInC(row.text);
    const testsupport::CommaLocale comma;
    if (!comma.isSet())
        GTEST_SKIP() << testsupport::CommaLocale::missing();
    expectSameAs(inC, NumberText::scanFloat(row.text));
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberTextScanTest, testing::ValuesIn(kScanRows));

TEST(NumberTextTest, ParseFiniteTakesOnlyAWholeFiniteNumberInRange) {
    struct Row {
        const char* reason;
        const char* text;
        bool taken;
    };
    // 1e39 is above the largest float, about 3.4e38. 1e-40 is below the smallest normal one, about
    // 1.2e-38, and is refused here although scanFloat still gives its value. Zero is exact and so
    // is taken, with either sign.
    const Row rows[] = {
        {"a coordinate", "155.25", true},
        {"trailing text", "155.25px", false},
        {"infinity", "inf", false},
        {"NaN", "nan", false},
        {"overflow", "1e39", false},
        {"a subnormal", "1e-40", false},
        {"zero", "-0", true},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(NumberText::parseFinite(row.text).has_value(), row.taken);
    }
}

TEST(NumberTextTest, ParseIntegerTakesOnlyAWholeDecimalIntegerThatFits) {
    struct Row {
        const char* reason;
        std::string_view text;
        std::optional<long long> value;
    };
    const Row rows[] = {
        {"a frame", "210", 210},
        {"a sign", "-7", -7},
        {"the largest", "9223372036854775807", 9223372036854775807LL},
        {"overflow", "9223372036854775808", std::nullopt},
        {"trailing text", "12x", std::nullopt},
        {"a fraction", "1.5", std::nullopt},
        {"empty", "", std::nullopt},
        // A view ends where it ends, not at the text's terminator.
        {"a view into a longer text", std::string_view("12345").substr(0, 3), 123},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Compares optionals, so refused text must give nullopt; a 0 would fail.
        EXPECT_EQ(NumberText::parseInteger(row.text), row.value);
    }
}

// A negative decimals means that the format has no "*" and takes the value alone, as "%g" does;
// otherwise the precision goes in ahead of the value, as "%.*f" needs. The longest text here, 1e20
// with 3 decimals, has 25 characters.
std::string printfInC(const char* format, int decimals, double value) {
    char buffer[512];
    if (decimals < 0)
        std::snprintf(buffer, sizeof buffer, format, value);
    else
        std::snprintf(buffer, sizeof buffer, format, decimals, value);
    return buffer;
}

TEST(NumberTextTest, WritesAsPrintfInTheCLocaleWhateverTheLocale) {
    struct Row {
        const char* reason;
        double value;
        int decimals;
    };
    // 0.125 and 2.5 are exact in binary and so true ties: they become "0.12" and "2", where
    // rounding half up would give "0.13" and "3".
    const Row rows[] = {
        {"a rate", 1.0, 4},      {"rounds half to even as printf does", 0.125, 2},
        {"a mean", 287.456, 2},  {"negative", -0.5, 1},
        {"no decimals", 2.5, 0}, {"large", 1e20, 3},
    };
    // Every reference is stored before CommaLocale exists, since snprintf would write a comma
    // after that.
    std::vector<std::string> fixedInC, generalInC;
    for (const Row& row : rows) {
        fixedInC.push_back(printfInC("%.*f", row.decimals, row.value));
        generalInC.push_back(printfInC("%g", -1, row.value));
    }
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].reason);
        EXPECT_EQ(NumberText::fixed(rows[k].value, rows[k].decimals), fixedInC[k]);
        EXPECT_EQ(NumberText::general(rows[k].value), generalInC[k]);
    }
    const testsupport::CommaLocale comma;
    if (!comma.isSet())
        GTEST_SKIP() << testsupport::CommaLocale::missing();
    // Shows that the comma really reaches snprintf. Without this, the loop below would also pass
    // under a locale that changes nothing.
    EXPECT_EQ(printfInC("%.*f", 4, 1.0), "1,0000") << "the locale does not show";
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(rows[k].reason);
        EXPECT_EQ(NumberText::fixed(rows[k].value, rows[k].decimals), fixedInC[k]);
        EXPECT_EQ(NumberText::general(rows[k].value), generalInC[k]);
    }
}

} // namespace
