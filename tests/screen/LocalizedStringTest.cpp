/*
 * Checks the localized texts at two levels: parseLocalizedText gets strings directly, while
 * localizedString runs against files written into a scratch resource root. The file tests share
 * process-wide state (the loaded table, the current language, the resource root), so their fixture
 * calls reloadLocalizedStrings both before and after each test. Order matters inside a test: the
 * language must be set and the file written before the first successful lookup, which fixes the
 * table until the next reload. The last test parses the files under assets/hd in the source tree
 * with the same parser.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/Application.hpp"
#include "engine/FileUtils.hpp"
#include "screen/LocalizedString.hpp"
#include "tests/support/EngineFixture.hpp"
#include "tests/support/TempDir.hpp"

namespace {

// One input line and the single entry it must give. An entry whose key really is empty cannot be
// expressed here; LineStartingWithEqualsDoesNotCrash covers that one.
struct ParseRow {
    const char* reason;
    std::string line;
    std::string key; // empty: no entry expected
    std::string value;
};

TEST(LocalizedStringTest, ParsesEntryLinesByTheWritersRules) {
    // The character just before the first = is dropped whatever it is: a space, a closing quote,
    // or the E of an unquoted APP_NAME. At the end of the value, semicolons go first and quotes
    // second, so "a;b";;; becomes a;b. A carriage return after the semicolon stops both steps,
    // which leaves v";\r as the value.
    const std::vector<ParseRow> rows = {
        {"quoted key, space, =, space, quoted value, ;", R"("APP_NAME" = "Tellumbo";)", "APP_NAME",
         "Tellumbo"},
        {"no space before =: the dropped character is the closing quote",
         R"("APP_NAME"= "Tellumbo";)", "APP_NAME", "Tellumbo"},
        {"unquoted key with a space before =", "APP_NAME = Tellumbo", "APP_NAME", "Tellumbo"},
        {"unquoted key against = loses its last character", "APP_NAME= Tellumbo", "APP_NAM",
         "Tellumbo"},
        {"backslash n becomes a line feed", R"("SHARE_DESC" = "one\ntwo";)", "SHARE_DESC",
         "one\ntwo"},
        {"inner ; kept, trailing ; then quotes removed", R"("K" = "a;b";;;)", "K", "a;b"},
        {"trailing quotes after the semicolons go too", R"("K" = "v"";)", "K", "v"},
        {"leading blanks and tabs, trailing blanks", "\t  \"K\" = \t\"v\";  \t", "K", "v"},
        {"= inside the value stays", R"("K" = "a=b";)", "K", "a=b"},
        {"a web address with its scheme hides the line",
         R"("SHARE_URL_AND" = "http://example.com";)", "", ""},
        {"comment opener", R"(/* "K" = "v"; )", "", ""},
        {"comment closer", R"("K" = "v"; */)", "", ""},
        {"no =", R"("K" "v";)", "", ""},
        {"a carriage return keeps the quote and semicolon", "\"K\" = \"v\";\r", "K", "v\";\r"},
        {"empty value", R"("K" = "";)", "K", ""},
    };
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto entries = parseLocalizedText(row.line);
        // The continue is needed: with no entry, the checks below would have nothing to look at.
        if (row.key.empty()) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        // Fatal on purpose, since begin() of an empty map must not be dereferenced.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.begin()->first, row.key);
        EXPECT_EQ(entries.begin()->second, row.value);
    }
}

TEST(LocalizedStringTest, FirstDefinitionWinsAndLinesSplitAtLineFeeds) {
    const auto entries = parseLocalizedText("\"A\" = \"first\";\n"
                                            "\n"
                                            "\"B\" = \"b\";\n"
                                            "\"A\" = \"second\";\n"
                                            "\"C\" = \"no final line feed\";");
    // Comparing the whole map also proves that the blank line adds no entry and that the second
    // "A" leaves "first" in place.
    const std::map<std::string, std::string> expected = {
        {"A", "first"}, {"B", "b"}, {"C", "no final line feed"}};
    EXPECT_EQ(entries, expected);
}

TEST(LocalizedStringTest, LineStartingWithEqualsDoesNotCrash) {
    // Nothing stands before the =, so there is no character to drop. The two lines share the empty
    // key, and one entry is left.
    const auto entries = parseLocalizedText("=\"v\";\n=\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, "");
}

// The texts read from a scratch resource root.
class LocalizedStringFileTest : public testsupport::EngineFixture {
protected:
    // The reload comes last, so that texts loaded by an earlier test in the same process cannot
    // answer for this one's files.
    void SetUp() override {
        EngineFixture::SetUp();
        std::filesystem::create_directories(m_res.file("hd"));
        engine::FileUtils::getInstance()->setResourceRoot(m_res.path());
        engine::FileUtils::getInstance()->setSearchPaths({"hd"});
        reloadLocalizedStrings();
    }
    // Drops the texts once more, so that those read from this scratch root do not reach a later
    // test.
    void TearDown() override {
        EngineFixture::TearDown();
        reloadLocalizedStrings();
    }
    // Replaces the whole file. Binary mode keeps the line feeds as given, and the temporary stream
    // closes at the end of the statement, so the text is on disk before the next lookup.
    void write(const char* file, const std::string& text) {
        std::ofstream(m_res.file(std::string("hd/") + file), std::ios::binary) << text;
    }

    testsupport::TempDir m_res;
};

// Both files exist throughout, so English for "fr" is the fallback for another language and not
// the result of a missing Japanese file.
TEST_F(LocalizedStringFileTest, PicksTheFileByTheDeviceLanguage) {
    write("Localized_ja", "\"APP_NAME\" = \"テルンボ\";\n");
    write("Localized_en", "\"APP_NAME\" = \"Tellumbo\";\n");
    engine::Application::setCurrentLanguage("ja");
    EXPECT_STREQ(localizedString("APP_NAME"), "テルンボ");

    // The reload only forgets the table; the file is read at the next lookup. That is why the
    // language may still change after this call: "ja" is current here, yet the lookup below gives
    // the English text.
    reloadLocalizedStrings();
    engine::Application::setCurrentLanguage("fr");
    EXPECT_STREQ(localizedString("APP_NAME"), "Tellumbo");
    // Loaded once: the language at the first successful load stays.
    engine::Application::setCurrentLanguage("ja");
    EXPECT_STREQ(localizedString("APP_NAME"), "Tellumbo");
}

TEST_F(LocalizedStringFileTest, AReloadReadsTheNewLanguageAndKeepsTheTextsHandedOut) {
    write("Localized_ja", "\"APP_NAME\" = \"テルンボ\";\n");
    write("Localized_en", "\"APP_NAME\" = \"Tellumbo\";\n");
    engine::Application::setCurrentLanguage("en");
    // Kept across the reload and read again at the end, so the storage behind a returned pointer
    // has to outlive the table it came from.
    const char* before = localizedString("APP_NAME");
    ASSERT_STREQ(before, "Tellumbo");

    engine::Application::setCurrentLanguage("ja");
    reloadLocalizedStrings();
    EXPECT_STREQ(localizedString("APP_NAME"), "テルンボ");
    EXPECT_STREQ(before, "Tellumbo") << "a label made before still shows its text";
}

TEST_F(LocalizedStringFileTest, MissingKeyOrFileGivesTheKeyPointerAndRetriesTheFile) {
    engine::Application::setCurrentLanguage("en");
    const char* key = "APP_NAME";
    // EXPECT_EQ on two char pointers compares addresses, not characters, so a copy of the key
    // would fail here.
    EXPECT_EQ(localizedString(key), key) << "no file: the very pointer comes back";

    write("Localized_en", "\"APP_NAME\" = \"Tellumbo\";\n");
    // No reload stands between the write and this lookup: a failed load must not be remembered as
    // an empty table.
    EXPECT_STREQ(localizedString(key), "Tellumbo") << "the next lookup reads the file again";
    const char* missing = "NO_SUCH_KEY";
    EXPECT_EQ(localizedString(missing), missing);
}

TEST_F(LocalizedStringFileTest, ReturnedTextsStayPut) {
    engine::Application::setCurrentLanguage("en");
    write("Localized_en", "\"A\" = \"a\";\n\"B\" = \"b\";\n");
    const char* a = localizedString("A");
    for (int i = 0; i < 100; ++i)
        localizedString("B");
    // Compares addresses again: further lookups must neither move nor rebuild a text already
    // handed out.
    EXPECT_EQ(localizedString("A"), a);
}

TEST_F(LocalizedStringFileTest, ShippedFilesHoldEveryKeyTheGameUses) {
    // tests/screen/ → the source root.
    const std::filesystem::path shipped =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "assets" / "hd";
    for (const char* file : {"Localized_ja", "Localized_en"}) {
        SCOPED_TRACE(file);
        std::ifstream in(shipped / file, std::ios::binary);
        ASSERT_TRUE(in) << (shipped / file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // With Windows line ends the parser would keep the quote, the semicolon and the carriage
        // return in every value, as the parse table above shows.
        EXPECT_EQ(text.find('\r'), std::string::npos);
        const auto entries = parseLocalizedText(text);
        for (const char* key : {"APP_NAME", "SHARE_DESC", "SHARE_URL_AND", "MOREAPP_URL_AND",
                                "NOTICE_TEXT", "CANCEL_TEXT", "INSTALL_TEXT"}) {
            SCOPED_TRACE(key);
            // Fatal, because at() below throws for an absent key.
            ASSERT_EQ(entries.count(key), 1u);
            EXPECT_FALSE(entries.at(key).empty());
        }
        // Equals the number of keys listed above, so the list and this count change together when
        // a text is added.
        EXPECT_EQ(entries.size(), 7u) << "comment lines must not read as entries";
        EXPECT_EQ(entries.at("SHARE_URL_AND").rfind("http", 0), std::string::npos);
    }
}

} // namespace
