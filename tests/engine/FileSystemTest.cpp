#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "engine/FileSystem.hpp"
#include "tests/support/TempDir.hpp"

namespace {

// A program started without standard input (by a service manager, or with
// `<&-`) is handed descriptor 0 for the first file it opens: that is a file,
// not a failure, and a save must not be lost to it.
TEST(FileSystemTest, SavesInAProcessWhoseStandardInputIsClosed) {
    const testsupport::TempDir dir;
    const std::string path = dir.file("saved");
    const int standardInput = ::dup(0);
    ASSERT_GE(standardInput, 0);
    ::close(0);
    const std::error_code written = engine::FileSystem::get().writeSynced(path, "bytes");
    const std::error_code synced = engine::FileSystem::get().syncDirectoryOf(path);
    ASSERT_EQ(::dup2(standardInput, 0), 0);
    ::close(standardInput);

    EXPECT_FALSE(written) << written.message();
    EXPECT_FALSE(synced) << synced.message();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "bytes");
}

} // namespace
