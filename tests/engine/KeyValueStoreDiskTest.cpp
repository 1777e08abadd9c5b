// The store on a disk that is full or a directory it may not enter: the
// saved values are still read where the file can be read, writes wait in
// memory and go out once they can, and each message names its cause and the
// path. The disks are real: a small tmpfs in a mount namespace of a child's
// own, and a user without rights (a child of root becomes nobody).
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "KeyValueStoreTestSupport.hpp"
#include "engine/KeyValueStore.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using engine::KeyValueStore;
using testsupport::LogCapture;
using testsupport::TempDir;

constexpr int kSkipped = 77;

// In a child: `dir` becomes a tmpfs of 256 KiB seen by this process only.
bool mountSmallDisk(const std::string& dir) {
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") == 0;
}

// Writes until the disk refuses another byte.
void fillDisk(const std::string& file) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    const std::string block(4096, 'x');
    while (out != nullptr && std::fwrite(block.data(), 1, block.size(), out) == block.size() &&
           std::fflush(out) == 0) {
    }
    if (out != nullptr) {
        std::fclose(out);
    }
    // The last partial block fills what is left.
    std::FILE* rest = std::fopen(file.c_str(), "ab");
    while (rest != nullptr && std::fputc('x', rest) != EOF && std::fflush(rest) == 0) {
    }
    if (rest != nullptr) {
        std::fclose(rest);
    }
}

bool logged(const LogCapture& log, const std::vector<std::string>& parts) {
    for (const std::string& line : log.lines()) {
        bool all = true;
        for (const std::string& part : parts) {
            all = all && line.find(part) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    for (const std::string& line : log.lines()) {
        std::fprintf(stderr, "logged: %s\n", line.c_str());
    }
    return false;
}

TEST(KeyValueStoreDiskTest, AFullDiskStillGivesTheSavedValuesAndWritesOnceThereIsRoom) {
    TempDir dir;
    const int code = storetest::runInChild([&] {
        if (!mountSmallDisk(dir.path())) {
            return kSkipped;
        }
        const std::string path = dir.file("tellumbo.sqlite");
        {
            KeyValueStore store(path);
            store.setStringForKey("KEY_STAGE_STATUS1", "y");
            store.setIntegerForKey("device_id", 4711);
        }
        fillDisk(dir.file("filler"));
        LogCapture log;
        KeyValueStore store(path);
        if (store.getStringForKey("KEY_STAGE_STATUS1") != "y" ||
            store.getIntegerForKey("device_id") != 4711) {
            return 2; // the saved values were hidden
        }
        if (!logged(log, {path, "the disk is full"})) {
            return 3;
        }
        store.setStringForKey("KEY_STAGE_STATUS2", "z");
        store.flush();
        KeyValueStore::endFrame();
        if (store.getStringForKey("KEY_STAGE_STATUS2") != "z" || log.lines().size() != 1) {
            return 4; // kept for the run, and no line for each try
        }
        fs::remove(dir.file("filler"));
        store.flush();
        if (storetest::readFromOutside(path, "KEY_STAGE_STATUS2") != "z" ||
            !logged(log, {"written now"})) {
            return 5;
        }
        return 0;
    });
    if (code == kSkipped) {
        GTEST_SKIP() << "cannot mount a small disk here";
    }
    EXPECT_EQ(code, 0) << "2: values hidden, 3: the message, 4: a write lost or logged per try, "
                          "5: not written once there was room";
}

// Where the store cannot be reached, the message says why, and where.
struct CauseRow {
    const char* reason;
    std::function<std::string(const std::string& dir)> make; // gives the store's path
    const char* cause;
};

TEST(KeyValueStoreDiskTest, AStoreThatCannotBeOpenedIsNamedWithItsCause) {
    const std::vector<CauseRow> rows = {
        {"a data directory without permission, the store in it",
         [](const std::string& dir) {
             const std::string data = dir + "/data";
             fs::create_directory(data);
             { KeyValueStore(data + "/tellumbo.sqlite").setStringForKey("a", "b"); }
             chmod(data.c_str(), 0);
             return data + "/tellumbo.sqlite";
         },
         "cannot be opened: permission denied"},
        {"a store that may not be read",
         [](const std::string& dir) {
             const std::string path = dir + "/tellumbo.sqlite";
             { KeyValueStore(path).setStringForKey("a", "b"); }
             chmod(path.c_str(), 0);
             return path;
         },
         "cannot be opened: permission denied"},
        {"a data directory that is not there",
         [](const std::string& dir) { return dir + "/missing/tellumbo.sqlite"; },
         "cannot be created: not found"},
    };
    for (const CauseRow& row : rows) {
        SCOPED_TRACE(row.reason);
        TempDir dir;
        chmod(dir.path().c_str(), 0777);
        const std::string path = row.make(dir.path());
        const int code = storetest::runInChild([&] {
            // Root may open anything: the child drops to nobody.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                return kSkipped;
            }
            LogCapture log;
            KeyValueStore store(path);
            store.setStringForKey("c", "d");
            store.flush();
            const bool named = logged(log, {path, row.cause}) && log.lines().size() == 1;
            return named && store.getStringForKey("c") == "d" ? 0 : 1;
        });
        if (code == kSkipped) {
            GTEST_SKIP() << "cannot become another user here";
        }
        EXPECT_EQ(code, 0);
        fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            std::error_code ignored;
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

} // namespace
