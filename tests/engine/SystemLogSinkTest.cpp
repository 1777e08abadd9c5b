#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/SystemLogSink.hpp"
#include "tests/support/TempDir.hpp"

namespace {

using engine::Log;
using engine::SystemLogSink;

// A file that was never created fails the first read and gives no lines, just like an empty one.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The sinks as they were, back after each test; the stand-in system log
// (tests/support/system-log) writes into a scratch file.
class SystemLogSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.file("system.log");
        setenv("TELLUMBO_TEST_SYSTEM_LOG", m_path.c_str(), 1);
        m_sink = Log::setSink({});
        m_detailSink = Log::setDetailSink({});
    }
    void TearDown() override {
        Log::setSink(m_sink);
        Log::setDetailSink(m_detailSink);
        unsetenv("TELLUMBO_TEST_SYSTEM_LOG");
    }

    testsupport::TempDir m_dir;
    std::string m_path;
    Log::Sink m_sink;
    Log::Sink m_detailSink;
};

TEST_F(SystemLogSinkTest, LinesGoToTheSystemLogWhereItsLibraryIs) {
    ASSERT_TRUE(SystemLogSink::install("tellumbo", TELLUMBO_FAKE_SYSTEM_LOG));
    Log::print("launched %d", 1);
    Log::detail("missing image: %s", "a.png");
    // Print and detail lines differ in the leading number, 4 against 3; the tag given to install
    // follows it.
    EXPECT_EQ(linesOf(m_path), (std::vector<std::string>{"4 tellumbo: launched 1",
                                                         "3 tellumbo: missing image: a.png"}));
}

TEST_F(SystemLogSinkTest, WithoutTheLibraryNothingChanges) {
    struct Row {
        const char* library;
        const char* reason;
    };
    const Row rows[] = {
        {"liblog-not-installed.so", "no such library (the desktop)"},
        {"libm.so.6", "a library without the function"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        std::vector<std::string> kept;
        // Each row sets its own sink, so a line landing in kept proves the failed install did not
        // replace it.
        Log::setSink([&kept](const std::string& line) { kept.push_back(line); });
        EXPECT_FALSE(SystemLogSink::install("tellumbo", row.library));
        Log::print("still here");
        EXPECT_EQ(kept, std::vector<std::string>{"still here"});
    }
    EXPECT_TRUE(linesOf(m_path).empty());
}

} // namespace
