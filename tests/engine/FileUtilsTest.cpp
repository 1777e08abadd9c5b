/*
 * Checks how a name becomes a path and a path becomes bytes, using real files in temporary
 * directories. A relative name is tried under the search paths in order and then at the root,
 * while an absolute one skips both. The tests change one shared instance, so the fixture saves its
 * root and search paths and puts them back. The default writable folder is checked through
 * environment variables and the application's name. The last test replaces the folders with an
 * in-memory source, which then answers for relative names while absolute ones still go to the
 * disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

#include "engine/Application.hpp"
#include "engine/AssetSource.hpp"
#include "engine/FileUtils.hpp"
#include "tests/support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using engine::FileUtils;
using testsupport::TempDir;

// Creates the parent folders first, because a file stream doesn't make them. The stream is a
// temporary, so it is closed at the end of the statement and the bytes can be read back at once.
void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    // A null value means the variable is removed for the scope, which is different from setting it
    // to an empty string.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, since the pointer from getenv may no longer hold the old value
            // once the variable is changed.
            m_old = old;
        }
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals passed
    // here do.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The shared instance, put back as it was after each test.
class FileUtilsTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so m_files is ready before m_root
    // and m_paths read from it. Moving it below them would break this.
    FileUtilsTest() : m_root(m_files->getResourceRoot()), m_paths(m_files->getSearchPaths()) {}
    ~FileUtilsTest() override {
        m_files->setResourceRoot(m_root);
        m_files->setSearchPaths(m_paths);
        m_files->setWritablePath("");
        engine::Application::setName("");
    }

    FileUtils* m_files = FileUtils::getInstance();
    TempDir m_dir;

private:
    std::string m_root;
    std::vector<std::string> m_paths;
};

TEST_F(FileUtilsTest, SearchPathsComeFirstThenTheRoot) {
    struct Row {
        const char* reason;
        std::vector<std::string> present;
        std::string expected; // relative to the root, empty for none
    };
    // Each row lists the files to create and the one that must win. In the last row, writing
    // "hd/a.png/inner" makes "hd/a.png" a directory, which must not count as a match.
    const std::vector<Row> rows = {
        {"first search path wins", {"hd/a.png", "extra/a.png", "a.png"}, "hd/a.png"},
        {"second search path before the root", {"extra/a.png", "a.png"}, "extra/a.png"},
        {"the root is the last fallback", {"a.png"}, "a.png"},
        {"nowhere", {"other/a.png"}, ""},
        {"a directory is not a file", {"hd/a.png/inner"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // A new root for each row, so that files from an earlier row can't be found.
        TempDir root;
        for (const std::string& name : row.present) {
            writeFile(root.file(name), "x");
        }
        m_files->setResourceRoot(root.path());
        // One path is given without a trailing slash and one with it; the expected "extra/a.png"
        // shows that no second slash is added.
        m_files->setSearchPaths({"hd", "extra/"});
        const std::string expected = row.expected.empty() ? "" : root.file(row.expected);
        EXPECT_EQ(m_files->fullPathForFilename("a.png"), expected);
        EXPECT_EQ(m_files->isFileExist("a.png"), !expected.empty());
    }
}

TEST_F(FileUtilsTest, AbsoluteNamesAreUsedAsTheyAre) {
    writeFile(m_dir.file("hd/abs.txt"), "x");
    // A file with the same name under the search path, which must not be chosen over the absolute
    // one.
    writeFile(m_dir.file("root/hd/abs.txt"), "shadow");
    m_files->setResourceRoot(m_dir.file("root"));
    m_files->setSearchPaths({"hd"});
    EXPECT_EQ(m_files->fullPathForFilename(m_dir.file("hd/abs.txt")), m_dir.file("hd/abs.txt"));
    EXPECT_EQ(m_files->fullPathForFilename(m_dir.file("missing.txt")), "");
    EXPECT_EQ(m_files->fullPathForFilename(""), "");
}

TEST_F(FileUtilsTest, AnEmptyRootMeansTheCurrentDirectory) {
    writeFile(m_dir.file("hd/here.txt"), "x");
    const fs::path previous = fs::current_path();
    // The current directory belongs to the whole process, so it is changed only around the lookup
    // and put back before the result is checked.
    fs::current_path(m_dir.path());
    m_files->setResourceRoot("");
    m_files->setSearchPaths({"hd"});
    const std::string found = m_files->fullPathForFilename("here.txt");
    fs::current_path(previous);
    EXPECT_EQ(found, "hd/here.txt");
}

TEST_F(FileUtilsTest, ReadsWholeFilesByteForByte) {
    // The length is given because the zero byte would otherwise end the string after four
    // characters. The bytes also include a line ending and values above 127, which must come back
    // unchanged.
    const std::string bytes("\x89PNG\0\r\n\xff", 8);
    writeFile(m_dir.file("data.bin"), bytes);
    writeFile(m_dir.file("empty.txt"), "");
    m_files->setResourceRoot(m_dir.path());
    const auto data = m_files->getFileData("data.bin");
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::string(data->begin(), data->end()), bytes);
    EXPECT_EQ(m_files->getStringFromFile("data.bin"), bytes);
    // An empty file gives an empty string, while a missing one gives no value; callers can tell
    // the two apart.
    EXPECT_EQ(m_files->getStringFromFile("empty.txt"), "");
    EXPECT_FALSE(m_files->getFileData("missing.bin").has_value());
    EXPECT_FALSE(m_files->getStringFromFile("missing.bin").has_value());
}

TEST_F(FileUtilsTest, WritablePathEndsWithASlashAndIsCreated) {
    // Two missing levels and no trailing slash: both folders must be made and the slash added.
    m_files->setWritablePath(m_dir.file("deep/er"));
    EXPECT_EQ(m_files->getWritablePath(), m_dir.file("deep/er/"));
    EXPECT_TRUE(fs::is_directory(m_dir.file("deep/er")));
}

TEST_F(FileUtilsTest, DefaultWritablePathFollowsXdgThenHomeUnderTheApplicationsName) {
    struct Row {
        const char* reason;
        const char* name;
        std::string folder;
    };
    const Row rows[] = {
        {"the name the launcher set", "puzzle", "puzzle"},
        {"no name: a folder of its own all the same, not the data directory itself", "",
         "unnamed-application"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        engine::Application::setName(row.name);
        {
            // The temporary string lives until the end of this statement, which is long enough
            // because setenv copies the value.
            const ScopedEnv xdg("XDG_DATA_HOME", m_dir.file("xdg").c_str());
            EXPECT_EQ(m_files->getWritablePath(), m_dir.file("xdg/" + row.folder + "/"));
            EXPECT_TRUE(fs::is_directory(m_dir.file("xdg/" + row.folder)));
        }
        // HOME counts only when XDG_DATA_HOME is absent, so that variable is removed here whatever
        // the surrounding environment holds.
        const ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
        const ScopedEnv home("HOME", m_dir.file("home").c_str());
        EXPECT_EQ(m_files->getWritablePath(), m_dir.file("home/.local/share/" + row.folder + "/"));
        EXPECT_TRUE(fs::is_directory(m_dir.file("home/.local/share/" + row.folder)));
    }
}

} // namespace

namespace {

// A phone's package as the host reads it: names to bytes, and every read.
class PackageAssets : public engine::AssetSource {
public:
    explicit PackageAssets(std::map<std::string, std::string> files,
                           std::vector<std::string>& reads)
        : m_files(std::move(files)), m_reads(reads) {}
    [[nodiscard]] std::string find(const std::string& name) const override {
        // An empty string stands for "not found"; otherwise the name itself is what read() is
        // later given.
        return m_files.count(name) > 0 ? name : std::string();
    }
    [[nodiscard]] std::optional<std::vector<unsigned char>>
    read(const std::string& found) const override {
        m_reads.push_back(found);
        const auto file = m_files.find(found);
        if (file == m_files.end())
            return std::nullopt;
        return std::vector<unsigned char>(file->second.begin(), file->second.end());
    }

private:
    std::map<std::string, std::string> m_files;
    // A reference, because the source is moved into the file utilities while the test still has to
    // see the reads. The vector must outlive every call to read().
    std::vector<std::string>& m_reads;
};

class FileUtilsAssetSourceTest : public FileUtilsTest {
protected:
    // Runs before the base fixture's destructor, so the source is already gone when the root and
    // search paths are restored.
    ~FileUtilsAssetSourceTest() override { m_files->setAssetSource(nullptr); }
};

TEST_F(FileUtilsAssetSourceTest, ResourcesComeFromTheHostsSourceAndFilesFromTheDisk) {
    std::vector<std::string> reads;
    m_files->setResourceRoot(m_dir.path());
    writeFile(m_dir.file("hd/only-on-disk.txt"), "disk");
    writeFile(m_dir.file("written.txt"), "written");
    m_files->setSearchPaths({"hd"});
    m_files->setAssetSource(std::make_unique<PackageAssets>(
        std::map<std::string, std::string>{{"hd/Localized_en", "package text"},
                                           {"top.txt", "at the top"}},
        reads));
    struct Row {
        std::string name;
        std::string found;                // fullPathForFilename
        std::optional<std::string> bytes; // getFileData
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"Localized_en", "hd/Localized_en", "package text", "under the search path"},
        {"top.txt", "top.txt", "at the top", "the source's top as the last fallback"},
        {"only-on-disk.txt", "", std::nullopt, "the folders are not looked at"},
        {m_dir.file("written.txt"), m_dir.file("written.txt"), "written",
         "an absolute name is a file of the disk"},
        {"", "", std::nullopt, "no name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(m_files->fullPathForFilename(row.name), row.found);
        const auto data = m_files->getFileData(row.name);
        // Turned into an optional string so that one comparison covers both the bytes and the
        // absence of a file.
        EXPECT_EQ(data ? std::optional<std::string>(std::string(data->begin(), data->end()))
                       : std::nullopt,
                  row.bytes);
    }
    // Only the two names found in the package were read from it, once each. Looking up a path
    // reads nothing, and the absolute, missing and empty names never got as far as a read.
    EXPECT_EQ(reads, (std::vector<std::string>{"hd/Localized_en", "top.txt"}));

    m_files->setAssetSource(nullptr);
    // The same name gave nothing while the source was set, so that earlier miss must not be
    // remembered. The root and search paths were kept throughout.
    EXPECT_EQ(m_files->fullPathForFilename("only-on-disk.txt"), m_dir.file("hd/only-on-disk.txt"))
        << "back to the folders";
}

} // namespace
