// The --layouts file of the level lab: what it takes, and what it refuses
// with the line named.
#include <gtest/gtest.h>

#include "desktop/lab/LayoutFile.hpp"

namespace {

// Feeds layout text to LayoutFile::parse and checks both ways it can end: stages in order with
// their rows and line numbers, or no stages and one exact message that names the line. The
// accepted text mixes the forms a stage may take, and the refused texts come from a table of
// cases. Both share these eight rows of eight digits, which stand without a stage number so that
// each test can put its own in front.
const char* const kStage38 =
    "00000000 00000000 00000000 03300330 03300330 22222222 03202330 54444445";

// Stage 38 comes first in the text and stage 2 second, so the result shows the sorting. Stage 2
// spreads its rows over three lines as 3 + 3 + 2, with a label, a colon, indents and a trailing
// comment to be skipped.
TEST(LayoutFileTest, ReadsTheTablesOwnText) {
    const std::string text =
        std::string("# stage 38 with its top row cleaned\n") + "38 " + kStage38 + "\n" +
        "Stage 2: 30000003 00000000 00444400\n" +
        "  00111100 00111100 00000000\n  00000000 30000003 # rows over lines\n";
    const LayoutFile::Result r = LayoutFile::parse(text);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.stages.size(), 2u);
    EXPECT_EQ(r.stages[0].stage, 2) << "in stage order";
    // The line of the stage's heading, counted from 1 with the comment line included, not the line
    // where its rows end.
    EXPECT_EQ(r.stages[0].line, 3);
    EXPECT_EQ(r.stages[0].rows[7], "30000003");
    EXPECT_EQ(r.stages[1].stage, 38);
    EXPECT_EQ(r.stages[1].rows[0], "00000000");
    EXPECT_EQ(r.stages[1].rows[7], "54444445");
}

struct Refused {
    // A std::string rather than a C string, since one case has a NUL byte in the middle.
    std::string text;
    std::string error; // the whole message
    const char* reason;
};

void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.reason;
}

class LayoutFileRefusedTest : public testing::TestWithParam<Refused> {};

TEST_P(LayoutFileRefusedTest, NamesTheLine) {
    const Refused& c = GetParam();
    SCOPED_TRACE(c.reason);
    const LayoutFile::Result r = LayoutFile::parse(c.text);
    // One error empties the whole result: in the case of a stage given twice, the first and
    // complete copy is not returned either.
    EXPECT_TRUE(r.stages.empty());
    EXPECT_EQ(r.error, c.error);
}

const std::string kRows = std::string(" ") + kStage38;

// A stage short of rows is reported where that shows: at the next stage's line, or at the last
// line with text when the file ends. The NUL case passes its length, 2 + 4 + 1 + 4 = 11, because
// the string would otherwise stop at the NUL, and its literal is split so that the zeros after \0
// are not read as part of the octal escape.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutFileRefusedTest,
    testing::Values(
        Refused{"", "line 1: no stage in the file", "empty"},
        Refused{"# only a comment\n\n", "line 1: no stage in the file", "nothing but comments"},
        Refused{"\n\n81" + kRows, "line 3: stage 81 is not a stage (1 … 80)", "past the last"},
        Refused{"0" + kRows, "line 1: stage 0 is not a stage (1 … 80)", "before the first"},
        Refused{"seven" + kRows, "line 1: expected a stage number, found 'seven'", "a word"},
        Refused{"5" + kRows + "\n5" + kRows, "line 2: stage 5 is given twice (first on line 1)",
                "a stage twice"},
        Refused{"5 00000000 0000000\n", "line 1: row 2 of stage 5: '0000000' is not 8 digits 0 … 5",
                "a row one short"},
        Refused{"5 00000000\n000000060\n",
                "line 2: row 2 of stage 5: '000000060' is not 8 digits 0 … 5", "a row one long"},
        Refused{"5 00000000 00000006", "line 1: row 2 of stage 5: '00000006' is not 8 digits 0 … 5",
                "digit 6 is no tile"},
        Refused{"5 00000000 00000000\n6" + kRows, "line 2: stage 5 has 2 rows, needs 8",
                "the next stage came early"},
        Refused{"5 00000000\n00000000\n", "line 2: stage 5 has 2 rows, needs 8", "the file ended"},
        Refused{std::string("5 0000\0"
                            "0000",
                            11),
                "line 1: row 1 of stage 5: '0000?0000' is not 8 digits 0 … 5",
                "a NUL byte is shown, not cut at"}));

} // namespace
