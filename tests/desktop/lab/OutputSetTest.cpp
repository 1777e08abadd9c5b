// The report's files are replaced as a set: a process killed while it writes
// the new ones leaves the old set whole, and one that gets through leaves the
// new set, with whatever else the directory held.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "desktop/lab/OutputSet.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> filesIn(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        found[entry.path().filename().string()] = testsupport::ChildProcess::readFile(entry.path());
    return found;
}

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const std::vector<std::string> kNames = {"attempts.csv", "stages.csv", "report.json", "index.html"};

// Writes the set of `tag`, and is killed after `killAfter` files when that is
// below four.
OutputSet::Writer writer(const std::string& tag, std::size_t killAfter = kNames.size()) {
    return [tag, killAfter](const std::string& folder, std::string&) {
        for (std::size_t k = 0; k < kNames.size(); ++k) {
            if (k == killAfter)
                ::raise(SIGKILL);
            put(folder + "/" + kNames[k], tag + " " + kNames[k]);
        }
        return true;
    };
}

std::map<std::string, std::string> setOf(const std::string& tag) {
    std::map<std::string, std::string> set;
    for (const std::string& name : kNames)
        set[name] = tag + " " + name;
    return set;
}

TEST(OutputSetTest, AKillWhileWritingLeavesTheOldSetAndTheNextRunTheNewOne) {
    const testsupport::TempDir scratch;
    const fs::path dir = fs::path(scratch.path()) / "report";
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(OutputSet::replace(dir.string(), writer("old"), error)) << error;
    put((dir / "part-1-of-2.jsonl").string(), "a part");
    std::map<std::string, std::string> old = setOf("old");
    old["part-1-of-2.jsonl"] = "a part";
    ASSERT_EQ(filesIn(dir), old);

    for (std::size_t killAfter = 0; killAfter <= kNames.size(); ++killAfter) {
        SCOPED_TRACE("killed after " + std::to_string(killAfter) + " files");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string e;
            OutputSet::replace(dir.string(), writer("new", killAfter), e);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(killAfter < kNames.size(), WIFSIGNALED(status));
        if (killAfter < kNames.size()) {
            EXPECT_EQ(filesIn(dir), old);
        } else {
            std::map<std::string, std::string> now = setOf("new");
            now["part-1-of-2.jsonl"] = "a part";
            EXPECT_EQ(filesIn(dir), now) << "the new set, and the part kept";
        }
    }
    // Nothing left beside it: a killed run's folder goes with the next run.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

} // namespace
