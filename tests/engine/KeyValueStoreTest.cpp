#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ServicesTestSupport.hpp"
#include "engine/FileUtils.hpp"
#include "engine/KeyValueStore.hpp"

namespace {

namespace fs = std::filesystem;
using engine::KeyValueStore;
using servicestest::CapturedLog;
using servicestest::CapturedTrace;
using servicestest::TempDir;

constexpr int kChildSkipped = 77;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `body` in a child process that ends with _exit, so nothing of the
// child's store is closed or flushed behind its back: a real restart.
int runInChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void execSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

class KeyValueStoreTest : public ::testing::Test {
protected:
    TempDir m_dir;
    std::string m_path = m_dir.file("tellumbo.sqlite");
};

TEST_F(KeyValueStoreTest, AbsentKeysGiveTheirDefaults) {
    KeyValueStore store(m_path);
    EXPECT_FALSE(store.hasKey("KEY_SELECTED_STAGE"));
    EXPECT_EQ(store.getStringForKey("KEY_SELECTED_STAGE", "none"), "none");
    EXPECT_EQ(store.getIntegerForKey("device_id", -5), -5);
    EXPECT_TRUE(store.getBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG", true));
}

// Each row writes one typed value and reads it back through every getter.
struct ConversionRow {
    const char* reason;
    std::function<void(KeyValueStore&)> write;
    std::string asText;
    int asInteger; // read with default -1
    int asBool;    // 0, 1, or -1 for "the default" (read with default true and false)
};

TEST_F(KeyValueStoreTest, ValuesReadBackAsEachType) {
    const std::vector<ConversionRow> rows = {
        {"plain text", [](auto& s) { s.setStringForKey("k", "hello"); }, "hello", -1, -1},
        {"decimal text", [](auto& s) { s.setStringForKey("k", "123"); }, "123", 123, -1},
        {"negative text", [](auto& s) { s.setStringForKey("k", "-45"); }, "-45", -45, -1},
        {"text with a number prefix", [](auto& s) { s.setStringForKey("k", "12ab"); }, "12ab", 12,
         -1},
        {"text past int range", [](auto& s) { s.setStringForKey("k", "99999999999"); },
         "99999999999", -1, -1},
        {"text true", [](auto& s) { s.setStringForKey("k", "true"); }, "true", -1, 1},
        {"text 0", [](auto& s) { s.setStringForKey("k", "0"); }, "0", 0, 0},
        {"empty text", [](auto& s) { s.setStringForKey("k", ""); }, "", -1, -1},
        {"integer", [](auto& s) { s.setIntegerForKey("k", 2147483647); }, "2147483647", 2147483647,
         1},
        {"negative integer", [](auto& s) { s.setIntegerForKey("k", -2147483647 - 1); },
         "-2147483648", -2147483647 - 1, 1},
        {"zero integer", [](auto& s) { s.setIntegerForKey("k", 0); }, "0", 0, 0},
        {"boolean true", [](auto& s) { s.setBoolForKey("k", true); }, "true", 1, 1},
        {"boolean false", [](auto& s) { s.setBoolForKey("k", false); }, "false", 0, 0},
        {"later write of another type wins",
         [](auto& s) {
             s.setIntegerForKey("k", 5);
             s.setStringForKey("k", "x");
         },
         "x", -1, -1},
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.reason);
        KeyValueStore store(m_dir.file(std::string("conv-") + std::to_string(&row - rows.data())));
        row.write(store);
        EXPECT_TRUE(store.hasKey("k"));
        EXPECT_EQ(store.getStringForKey("k", "default"), row.asText);
        EXPECT_EQ(store.getIntegerForKey("k", -1), row.asInteger);
        if (row.asBool < 0) {
            EXPECT_TRUE(store.getBoolForKey("k", true));
            EXPECT_FALSE(store.getBoolForKey("k", false));
        } else {
            EXPECT_EQ(store.getBoolForKey("k", row.asBool == 0), row.asBool == 1);
        }
    }
}

TEST_F(KeyValueStoreTest, TextsAndKeysAreKeptByteForByte) {
    // Scrambled values may hold any byte, and keys come from callers.
    const std::string scrambled("\x01\x7f\0abc\xc3\xa9\xff 'quote\" ;--", 20);
    const std::string key = "KEY_'); DROP TABLE kv; --";
    {
        KeyValueStore store(m_path);
        store.setStringForKey(key, scrambled);
        store.setStringForKey("中文", "値");
    }
    KeyValueStore store(m_path);
    EXPECT_EQ(store.getStringForKey(key), scrambled);
    EXPECT_EQ(store.getStringForKey("中文"), "値");
}

TEST_F(KeyValueStoreTest, FlushedValuesSurviveACrashAndUnflushedOnesAreLost) {
    const int code = runInChild([&]() -> int {
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "2");
        store.setIntegerForKey("device_id", 4711);
        store.setBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG", true);
        store.flush();
        store.setStringForKey("KEY_STAGE_STATUS1", "never flushed");
        store.setIntegerForKey("unflushed", 1);
        _exit(0); // without closing: the open transaction dies with the process
    });
    ASSERT_EQ(code, 0);
    KeyValueStore store(m_path);
    EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), "2");
    EXPECT_EQ(store.getIntegerForKey("device_id"), 4711);
    EXPECT_TRUE(store.getBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG"));
    EXPECT_FALSE(store.hasKey("unflushed"));
}

TEST_F(KeyValueStoreTest, WritesAfterAFlushOpenANewTransactionAndClosingFlushes) {
    const int code = runInChild([&] {
        auto store = std::make_unique<KeyValueStore>(m_path);
        store->setIntegerForKey("a", 1);
        store->flush();
        store->setIntegerForKey("b", 2);
        store->flush();
        store->setIntegerForKey("c", 3);
        store.reset(); // the destructor flushes
        return 0;
    });
    ASSERT_EQ(code, 0);
    KeyValueStore store(m_path);
    EXPECT_EQ(store.getIntegerForKey("a"), 1);
    EXPECT_EQ(store.getIntegerForKey("b"), 2);
    EXPECT_EQ(store.getIntegerForKey("c"), 3);
}

TEST_F(KeyValueStoreTest, EveryWriteIsAStoreTraceEvent) {
    CapturedTrace trace;
    KeyValueStore store(m_path);
    engine::Trace::setFrame(3);
    store.setStringForKey("KEY_SOUND", "\x01\x02");
    store.setIntegerForKey("device_id", 12);
    store.setBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG", false);
    const std::vector<std::string> expected = {
        R"({"frame":3,"event":"store","key":"KEY_SOUND","type":"text","value":"\u0001\u0002"})",
        R"({"frame":3,"event":"store","key":"device_id","type":"integer","value":12})",
        R"({"frame":3,"event":"store","key":"HOUSE_ADS_DOWNLOAD_FLAG","type":"boolean","value":false})",
    };
    EXPECT_EQ(trace.eventLines("store"), expected);
}

TEST_F(KeyValueStoreTest, SharedInstanceLivesInTheWritableDirectory) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(m_dir.file("data"));
    KeyValueStore* store = KeyValueStore::getInstance();
    EXPECT_EQ(store->getDatabasePath(), m_dir.file("data/tellumbo.sqlite"));
    store->setIntegerForKey("n", 9);
    KeyValueStore::destroyInstance();
    EXPECT_EQ(KeyValueStore::getInstance()->getIntegerForKey("n"), 9);
    KeyValueStore::destroyInstance();
    files->setWritablePath("");
}

// Each row leaves a bad file where the store lives.
struct CorruptRow {
    const char* reason;
    std::function<void(const std::string& path)> make;
};

std::string makeValidStore(const std::string& path) {
    KeyValueStore store(path);
    for (int i = 0; i < 300; ++i) {
        store.setStringForKey("KEY_" + std::to_string(i), std::string(200, 'a' + i % 26));
    }
    return path;
}

TEST_F(KeyValueStoreTest, UnusableFilesAreMovedAsideAndTheStoreStartsEmpty) {
    const std::vector<CorruptRow> rows = {
        {"garbage bytes",
         [](const std::string& p) {
             std::string bytes;
             for (int i = 0; i < 8192; ++i) {
                 bytes += static_cast<char>((i * 131 + 7) % 251);
             }
             writeFile(p, bytes);
         }},
        {"a text file", [](const std::string& p) { writeFile(p, "KEY_SOUND=1\n"); }},
        {"a database cut short",
         [](const std::string& p) {
             makeValidStore(p);
             fs::resize_file(p, fs::file_size(p) / 2);
         }},
        {"a database header with garbage pages",
         [](const std::string& p) {
             makeValidStore(p);
             std::string bytes = readFile(p);
             for (std::size_t i = 4096; i < bytes.size(); i += 7) {
                 bytes[i] = static_cast<char>(0xA5);
             }
             writeFile(p, bytes);
         }},
        {"another program's database",
         [](const std::string& p) { execSql(p, "CREATE TABLE scores (name TEXT, points INT)"); }},
        {"a kv table of another layout",
         [](const std::string& p) { execSql(p, "CREATE TABLE kv (key TEXT, value TEXT)"); }},
    };
    for (const CorruptRow& row : rows) {
        SCOPED_TRACE(row.reason);
        TempDir dir;
        const std::string path = dir.file("tellumbo.sqlite");
        row.make(path);
        writeFile(path + ".corrupt-1", "an earlier one"); // must not be overwritten
        const std::string badBytes = readFile(path);
        CapturedLog log;
        {
            KeyValueStore store(path);
            EXPECT_FALSE(store.hasKey("KEY_0"));
            store.setIntegerForKey("fresh", 1);
        }
        EXPECT_EQ(readFile(path + ".corrupt-1"), "an earlier one");
        EXPECT_EQ(readFile(path + ".corrupt-2"), badBytes);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(path), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(".corrupt-2"), std::string::npos) << log.lines()[0];
        KeyValueStore reopened(path);
        EXPECT_EQ(reopened.getIntegerForKey("fresh"), 1);
    }
}

TEST_F(KeyValueStoreTest, AnEmptyFileIsAFreshStore) {
    writeFile(m_path, "");
    CapturedLog log;
    KeyValueStore store(m_path);
    store.setStringForKey("a", "b");
    EXPECT_EQ(store.getStringForKey("a"), "b");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(fs::exists(m_path + ".corrupt-1"));
}

// The directory is made read-only in a private mount namespace (root ignores
// file modes); plain users get a chmod.
bool makeReadOnly(const std::string& dir) {
    if (geteuid() != 0) {
        return chmod(dir.c_str(), 0555) == 0;
    }
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

TEST_F(KeyValueStoreTest, WritesToAReadOnlyDirectoryAreLoggedAndKeepSavedValues) {
    {
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "2");
    }
    const int code = runInChild([&] {
        if (!makeReadOnly(m_dir.path())) {
            return kChildSkipped;
        }
        CapturedLog log;
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "0");
        store.flush();
        const bool logged = log.countContaining("write failed for key KEY_STAGE_STATUS1") == 1;
        const bool kept = store.getStringForKey("KEY_STAGE_STATUS1") == "2";
        // A store that cannot even be created still works for the session.
        KeyValueStore fresh(m_dir.file("new.sqlite"));
        fresh.setIntegerForKey("n", 3);
        const bool memory =
            fresh.getIntegerForKey("n") == 3 && log.countContaining("cannot be created") == 1;
        return logged && kept && memory ? 0 : 1;
    });
    if (code == kChildSkipped) {
        GTEST_SKIP() << "cannot make a read-only directory here";
    }
    EXPECT_EQ(code, 0);
    KeyValueStore store(m_path);
    EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), "2");
    EXPECT_FALSE(fs::exists(m_path + ".corrupt-1"));
}

TEST_F(KeyValueStoreTest, AFullDiskFailsTheWriteQuietlyAndLosesNothingSaved) {
    {
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "2");
    }
    const int code = runInChild([&] {
        CapturedLog log;
        KeyValueStore store(m_path);
        // No file may grow any more: the journal and the database both fail.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        store.setStringForKey("KEY_STAGE_STATUS1", std::string(100000, 'x'));
        store.flush();
        return log.lines().empty() ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    KeyValueStore store(m_path);
    EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), "2");
}

} // namespace
