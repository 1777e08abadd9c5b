/*
 * Runs the store against real files in temporary directories and compares what a running store
 * answers with what a second connection or a reopened store finds on disk, often together with the
 * captured log or trace lines. The usual path is to prepare a file, open a store on it, write,
 * flush and then look from outside, since the same store may answer from memory. Crashes,
 * read-only mounts and file size limits are confined to a child process whose exit code carries
 * the verdict. Locks and full disks come from a second connection and a simulated disk; lifting
 * them while the store lives shows whether waiting writes reach the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sched.h>
#include <set>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "KeyValueStoreTestSupport.hpp"
#include "engine/Application.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Trace.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/SimulatedDisk.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TraceCapture.hpp"

namespace {

namespace fs = std::filesystem;
using engine::KeyValueStore;
using testsupport::LogCapture;
using testsupport::TempDir;
using testsupport::TraceCapture;

// A child's exit code for "the mounts cannot be made here". It must differ from the 0, 1 and 2 the
// children return as verdicts, and it has to travel as a code because a skip declared inside the
// child would not reach the parent's test result.
constexpr int kChildSkipped = 77;

using storetest::execSql;
using storetest::readFile;
using storetest::readFromOutside;
using storetest::runInChild;
using storetest::writeFile;
using testsupport::SimulatedDisk;

// Another process's connection to the store, holding a lock while it lives.
class Locker {
public:
    // `begin` is SQL that must leave a lock behind: an open transaction, or an exclusive locking
    // mode followed by a statement that takes the lock. The connection belongs to the test's own
    // process, but SQLite makes two connections of one process exclude each other as two processes
    // would.
    Locker(const std::string& path, const char* begin) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, begin, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }
    ~Locker() { release(); }
    // A copy would hold the same handle, and the second destructor would close it again.
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

    // May be called more than once: the handle is cleared, so the destructor does nothing after an
    // explicit release. Closing matters as much as the rollback, because under
    // locking_mode=EXCLUSIVE the connection keeps its lock after its statement has ended, with no
    // transaction open to roll back.
    void release() {
        if (m_db != nullptr) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    // Whether it can take the write lock, as a second writer would.
    static bool canWrite(const std::string& path) {
        // BEGIN IMMEDIATE asks for the write lock at once, where a plain BEGIN would wait for the
        // first write. No busy timeout is set on this connection, so a held lock gives a failure
        // straight away. The rollback hands the lock back and leaves the data unchanged; after a
        // failed BEGIN it has nothing to undo.
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const bool taken =
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return taken;
    }

private:
    sqlite3* m_db = nullptr;
};

// Gives bare file names, sorted because a directory is listed in no fixed order. The search is for
// a part of the name, so side files moved with a store, such as one ending in .corrupt-1-wal, are
// found too.
std::vector<std::string> asideNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".corrupt-") != std::string::npos) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The shared store's file is named after the application.
class KeyValueStoreTest : public ::testing::Test {
protected:
    KeyValueStoreTest() { engine::Application::setName("puzzle"); }
    // The name is process-wide, so it is cleared for whatever test runs next.
    ~KeyValueStoreTest() override { engine::Application::setName(""); }
    // Must stay declared before m_path, whose initializer calls it: members are initialized in the
    // order of their declaration.
    TempDir m_dir;
    std::string m_path = m_dir.file("puzzle.sqlite");
};

// The defaults are chosen to differ from an empty text, 0 and false, so a getter that ignored its
// default and gave a blank value would fail here.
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
    // The rows show that conversion depends on the stored type. As a flag the text 123 gives the
    // caller's default, while the integer 2147483647 gives true; among the texts, just true,
    // false, 0 and 1 count as flags. As an integer, 12ab gives its leading 12, but 99999999999
    // does not fit an int and gives the default -1. The lowest int is written as a subtraction
    // because 2147483648 is no int literal.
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
        {"text 1", [](auto& s) { s.setStringForKey("k", "1"); }, "1", 1, 1},
        {"text false", [](auto& s) { s.setStringForKey("k", "false"); }, "false", -1, 0},
        {"text True (only lower case counts)", [](auto& s) { s.setStringForKey("k", "True"); },
         "True", -1, -1},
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
             // Both writes go to one key. Had the first left its type or its number behind, the
             // integer read would give 5 instead of the default -1.
             s.setIntegerForKey("k", 5);
             s.setStringForKey("k", "x");
         },
         "x", -1, -1},
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.reason);
        // Each row gets its own file, conv-0, conv-1 and so on, so a value left by an earlier row
        // cannot answer for a later one. The index comes from the address of `row`, which works
        // because the loop takes a reference into the vector; with a copy the subtraction would be
        // meaningless.
        KeyValueStore store(m_dir.file(std::string("conv-") + std::to_string(&row - rows.data())));
        row.write(store);
        // The key is there even when its value does not convert: for "hello" the integer read
        // gives the default although hasKey is true.
        EXPECT_TRUE(store.hasKey("k"));
        EXPECT_EQ(store.getStringForKey("k", "default"), row.asText);
        EXPECT_EQ(store.getIntegerForKey("k", -1), row.asInteger);
        // A value that is no flag must hand back whichever default it was given, so both are
        // tried; one read alone could pass by chance.
        if (row.asBool < 0) {
            EXPECT_TRUE(store.getBoolForKey("k", true));
            EXPECT_FALSE(store.getBoolForKey("k", false));
        } else {
            // The default passed is the opposite of the expected answer. For asBool 1 it is false,
            // so a true result can come from the stored value alone.
            EXPECT_EQ(store.getBoolForKey("k", row.asBool == 0), row.asBool == 1);
        }
    }
}

// The text holds a zero byte, so its length is given explicitly; built from the bare literal it
// would end after two bytes. It also holds bytes that are not valid UTF-8, which a store that
// treated values as C strings or checked their encoding would change or refuse.
TEST_F(KeyValueStoreTest, TextsAndKeysAreKeptByteForByte) {
    // Scrambled values may hold any byte, and keys come from callers.
    const std::string scrambled("\x01\x7f\0abc\xc3\xa9\xff 'quote\" ;--", 20);
    // If the key were pasted into a statement instead of being bound to it, the quote would end
    // the literal and the rest would run as SQL.
    const std::string key = "KEY_'); DROP TABLE kv; --";
    {
        KeyValueStore store(m_path);
        store.setStringForKey(key, scrambled);
        store.setStringForKey("中文", "値");
    }
    // The first store is closed by now, so these reads come from the file and not from values kept
    // in memory.
    KeyValueStore store(m_path);
    EXPECT_EQ(store.getStringForKey(key), scrambled);
    EXPECT_EQ(store.getStringForKey("中文"), "値");
}

TEST_F(KeyValueStoreTest, FlushedValuesSurviveACrashAndUnflushedOnesAreLost) {
    // The return type is spelled out because the body ends in _exit and has no return statement to
    // deduce it from; it would otherwise be void.
    const int code = runInChild([&]() -> int {
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "2");
        store.setIntegerForKey("device_id", 4711);
        store.setBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG", true);
        store.flush();
        // Writes over a key that was already flushed, so the check afterwards is stronger than for
        // a lost new key: the earlier value 2 has to come back.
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
        // No flush follows this write, so c can reach the file through the destructor alone, while
        // b shows that a write after a flush is committed by the next one.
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

TEST_F(KeyValueStoreTest, EveryWriteIsAStoreTraceEventOnceItIsOnDisk) {
    TraceCapture trace;
    KeyValueStore store(m_path);
    // Fixes the frame number that the expected lines carry.
    engine::Trace::setFrame(3);
    store.setStringForKey("KEY_SOUND", "\x01\x02");
    store.setIntegerForKey("device_id", 12);
    store.setBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG", false);
    EXPECT_TRUE(trace.eventLines("store").empty()) << "nothing is committed before the flush";
    // A second connection sees no row at all yet, as the write is still uncommitted. The later
    // comparison with "12" then shows that it was the flush that published it.
    EXPECT_FALSE(readFromOutside(m_path, "device_id"));
    store.flush();
    EXPECT_EQ(readFromOutside(m_path, "device_id"), "12");
    const std::vector<std::string> expected = {
        R"({"frame":3,"event":"store","key":"KEY_SOUND","type":"text","value":"\u0001\u0002"})",
        R"({"frame":3,"event":"store","key":"device_id","type":"integer","value":12})",
        R"({"frame":3,"event":"store","key":"HOUSE_ADS_DOWNLOAD_FLAG","type":"boolean","value":false})",
    };
    EXPECT_EQ(trace.eventLines("store"), expected);
}

TEST_F(KeyValueStoreTest, SharedInstanceLivesInTheWritableDirectory) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // Set before the first getInstance, so that the shared store is opened in this test's
    // directory.
    files->setWritablePath(m_dir.file("data"));
    KeyValueStore* store = KeyValueStore::getInstance();
    EXPECT_EQ(store->getDatabasePath(), m_dir.file("data/puzzle.sqlite"));
    store->setIntegerForKey("n", 9);
    // Dropping the instance makes the next getInstance open the file again. Without this the 9
    // could come from the living object and would prove nothing about the disk.
    KeyValueStore::destroyInstance();
    EXPECT_EQ(KeyValueStore::getInstance()->getIntegerForKey("n"), 9);
    // The instance goes before the path is reset, so a later test gets a new store at its own path
    // and not this one.
    KeyValueStore::destroyInstance();
    files->setWritablePath("");
}

// Each row leaves a bad file where the store lives.
struct CorruptRow {
    const char* reason;
    std::function<void(const std::string& path)> make;
};

// 300 values of 200 bytes make 60,000 bytes, which spreads the rows over many 4096-byte pages; the
// callers need that to damage some pages and leave others. The store is closed when the function
// returns, so the file can then be read or changed as plain bytes.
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
             // A fixed pattern, so that a failure can be repeated: the bytes run 7, 138, 18 and so
             // on, and start over after 251. The first one already differs from the S that opens
             // an SQLite header.
             for (int i = 0; i < 8192; ++i) {
                 bytes += static_cast<char>((i * 131 + 7) % 251);
             }
             writeFile(p, bytes);
         }},
        {"a text file", [](const std::string& p) { writeFile(p, "KEY_SOUND=1\n"); }},
        {"a database header with garbage pages",
         [](const std::string& p) {
             makeValidStore(p);
             std::string bytes = readFile(p);
             // The first page, with the file header and the schema, stays intact, so the file
             // still looks like a database. From there every seventh byte is overwritten, which
             // puts at least 28 wrong bytes into any 200-byte value and leaves no row whole enough
             // to rescue.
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
        // Taken before the store opens the file, to compare with what is moved aside: the file has
        // to be kept byte for byte.
        const std::string badBytes = readFile(path);
        LogCapture log;
        {
            KeyValueStore store(path);
            EXPECT_FALSE(store.hasKey("KEY_0"));
            store.setIntegerForKey("fresh", 1);
        }
        EXPECT_EQ(readFile(path + ".corrupt-1"), "an earlier one");
        // The number 1 is taken, so the next free one is used. Reusing 1 would destroy the copy
        // kept from an earlier incident.
        EXPECT_EQ(readFile(path + ".corrupt-2"), badBytes);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(path), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(".corrupt-2"), std::string::npos) << log.lines()[0];
        // The first store is closed, so this read shows that the replacement is a usable file, and
        // not just values held in memory for the session.
        KeyValueStore reopened(path);
        EXPECT_EQ(reopened.getIntegerForKey("fresh"), 1);
    }
}

TEST_F(KeyValueStoreTest, AnEmptyFileIsAFreshStore) {
    // SQLite takes a file of zero bytes for a new, empty database, so there is nothing to rescue
    // or to keep aside here, in contrast to the unusable files above.
    writeFile(m_path, "");
    LogCapture log;
    KeyValueStore store(m_path);
    store.setStringForKey("a", "b");
    EXPECT_EQ(store.getStringForKey("a"), "b");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(fs::exists(m_path + ".corrupt-1"));
}

// The directory is made read-only in a private mount namespace (root ignores
// file modes); plain users get a chmod.
bool makeReadOnly(const std::string& dir) {
    // Without write permission on the directory no new file can be made in it, so SQLite cannot
    // create its journal or log beside the store, even though the store's own file keeps its mode.
    if (geteuid() != 0) {
        return chmod(dir.c_str(), 0555) == 0;
    }
    // The order matters. The new namespace is made private first, so that the mounts do not spread
    // to the rest of the system; the directory is then bound onto itself to become a mount point,
    // and only a remount can turn that bind read-only. The first step to fail ends the chain and
    // gives false. Call this in a child, as the namespace change lasts as long as the process.
    return unshare(CLONE_NEWNS) == 0 &&
           mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

TEST_F(KeyValueStoreTest, WritesToAReadOnlyDirectoryAreLoggedAndKeepSavedValues) {
    {
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "2");
        store.setStringForKey("KEY_STAGE_SCORE1", "510");
    }
    const int code = runInChild([&] {
        if (!makeReadOnly(m_dir.path())) {
            return kChildSkipped;
        }
        LogCapture log;
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "0");
        // Two flushes fail in the same way, yet the check below expects a single log line: a
        // failure that persists is reported once and not at each attempt.
        store.flush();
        store.flush();
        const bool logged = log.count("cannot be written") == 1 && log.lines().size() == 1;
        // The parent sees just an exit code, so the lines are printed here to explain a failure.
        if (!logged) {
            for (const std::string& line : log.lines()) {
                std::fprintf(stderr, "%s\n", line.c_str());
            }
        }
        // The run goes on with what it wrote; the file keeps what was saved.
        const bool kept = store.getStringForKey("KEY_STAGE_STATUS1") == "0" &&
                          store.getStringForKey("KEY_STAGE_SCORE1") == "510";
        // A store that cannot even be created still works for the session.
        KeyValueStore fresh(m_dir.file("new.sqlite"));
        fresh.setIntegerForKey("n", 3);
        const bool memory = fresh.getIntegerForKey("n") == 3 && log.count("cannot be created") == 1;
        return logged && kept && memory ? 0 : 1;
    });
    if (code == kChildSkipped) {
        GTEST_SKIP() << "cannot make a read-only directory here";
    }
    EXPECT_EQ(code, 0);
    // The child's 0 stayed in its memory, so the file still holds the 2 saved before the directory
    // became read-only.
    KeyValueStore store(m_path);
    EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), "2");
    EXPECT_FALSE(fs::exists(m_path + ".corrupt-1"));
}

// A file the system opens for reading only (here the file alone mounted
// read-only, as root ignores file modes) is read and noted as such; once it
// can be written again, a retry opens it for writing and saves what waited.
TEST_F(KeyValueStoreTest, AFileOpenedForReadingOnlyIsWrittenOnceItCanBe) {
    {
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "2");
    }
    // With a rollback journal a commit has to write the database file itself, so making that one
    // file read-only is enough to stop it. With a write-ahead log the new pages would go to a
    // separate file beside it. The store above is closed first, because leaving write-ahead
    // logging needs the file without other connections.
    storetest::execSql(m_path, "PRAGMA journal_mode=DELETE");
    const int code = runInChild([&] {
        // Binds the file alone onto itself, so its directory stays writable and the failure comes
        // from opening the file and not from creating a journal. The steps follow makeReadOnly,
        // but there is no chmod way for plain users: they skip the test.
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(m_path.c_str(), m_path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0) {
            return kChildSkipped;
        }
        LogCapture log;
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "0");
        store.flush();
        const bool noted = log.count("cannot be written: opened for reading only") == 1 &&
                           store.getStringForKey("KEY_STAGE_STATUS1") == "0";
        const bool kept = readFromOutside(m_path, "KEY_STAGE_STATUS1") == "2";
        // The store still has the file open, so a plain unmount would fail as busy; MNT_DETACH
        // removes the mount from the path at once. The code 2 keeps a failed unmount apart from a
        // failed check, which gives 1.
        if (umount2(m_path.c_str(), MNT_DETACH) != 0) {
            return 2;
        }
        // Nothing new was written since the failed flush. This one has to notice the waiting value
        // and open the file again, as a handle opened for reading would not become writable by
        // itself.
        store.flush();
        const bool saved = readFromOutside(m_path, "KEY_STAGE_STATUS1") == "0";
        return noted && kept && saved ? 0 : 1;
    });
    if (code == kChildSkipped) {
        GTEST_SKIP() << "cannot mount a file read-only here";
    }
    EXPECT_EQ(code, 0);
}

TEST_F(KeyValueStoreTest, AFullDiskFailsTheWriteQuietlyAndLosesNothingSaved) {
    {
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_STAGE_STATUS1", "2");
    }
    const int code = runInChild([&] {
        LogCapture log;
        KeyValueStore store(m_path);
        // No file may grow any more: the journal and the database both fail.
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit become 0, which an ordinary process cannot raise again,
        // so this belongs in a child. With SIGXFSZ ignored, a write past the limit returns an
        // error to SQLite; by default the signal would end the process.
        const rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        // 100,000 bytes need more than 24 pages of 4096 bytes, so the value cannot fit into space
        // the small file already has.
        store.setStringForKey("KEY_STAGE_STATUS1", std::string(100000, 'x'));
        store.flush();
        return log.lines().empty() ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    KeyValueStore store(m_path);
    EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), "2");
}

TEST_F(KeyValueStoreTest, AFailedCommitTracesNothingAndALaterOneWritesAndTracesIt) {
    // Declared before the store, so it is in place when the file is opened and is destroyed after
    // the store has closed.
    testsupport::SimulatedDisk disk;
    TraceCapture trace;
    LogCapture log;
    KeyValueStore store(m_path);
    store.setIntegerForKey("device_id", 4711);
    store.flush();
    // Drops the line of the successful device_id commit, so that the counts below concern the
    // failing write alone.
    trace.clear();
    disk.setFull(true);
    store.setStringForKey("KEY_STAGE_STATUS1", "2");
    store.flush();
    store.flush();
    EXPECT_TRUE(trace.eventLines("store").empty());
    EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), "2") << "the run still sees it";
    EXPECT_EQ(log.count("write failed for key KEY_STAGE_STATUS1"), 1);
    disk.setFull(false);
    // The retry needs no new write. One trace line after three flushes shows that the two failed
    // attempts left none behind to be traced late.
    store.flush();
    EXPECT_EQ(trace.eventLines("store").size(), 1u);
    EXPECT_EQ(readFromOutside(m_path, "KEY_STAGE_STATUS1"), "2");
    EXPECT_EQ(readFromOutside(m_path, "device_id"), "4711");
}

// Under the rollback journal a reader's lock keeps a commit from ending:
// the failed commit is undone rather than left open, so that it keeps no
// other writer out and the values go to disk once the reader is gone.
TEST_F(KeyValueStoreTest, ACommitAReaderHeldUpIsUndoneAndWrittenOnceTheReaderGoes) {
    {
        KeyValueStore first(m_path);
        first.setIntegerForKey("device_id", 4711);
        first.flush();
    }
    storetest::execSql(m_path, "PRAGMA journal_mode=DELETE");
    // A plain BEGIN takes no lock until something is read, hence the SELECT. It leaves a shared
    // lock in place for as long as the transaction is open, and a commit under a rollback journal
    // needs the file exclusively.
    Locker reader(m_path, "BEGIN; SELECT count(*) FROM kv");
    LogCapture log;
    KeyValueStore store(m_path, std::chrono::milliseconds(20));
    store.setStringForKey("KEY_STAGE_STATUS1", "2");
    store.flush();
    ASSERT_EQ(readFromOutside(m_path, "KEY_STAGE_STATUS1"), std::nullopt) << "held up";
    reader.release();
    // Asked after the reader has gone and before the store tries again, so a lock found here could
    // only be one the failed commit had kept.
    EXPECT_TRUE(Locker::canWrite(m_path)) << "the failed commit keeps no lock";
    store.flush();
    EXPECT_EQ(readFromOutside(m_path, "KEY_STAGE_STATUS1"), "2");
    EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), "2");
}

// The ad timers are written without a flush: the frame that wrote one
// commits it, so it is on disk, traced, and holds no lock into the next frame.
TEST_F(KeyValueStoreTest, WritesWithoutAFlushAreCommittedAtTheEndOfTheirFrame) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(m_dir.path());
    TraceCapture trace;
    engine::Trace::setFrame(7);
    KeyValueStore* store = KeyValueStore::getInstance();
    store->setIntegerForKey("HOUSE_ADS_LAST_TIME", 100000);
    EXPECT_TRUE(trace.eventLines("store").empty());
    // Runs a single frame. No flush is called in this test, so the end of the frame is what has to
    // commit the write.
    engine::Director::getInstance()->mainLoop(1 / 60.f);
    EXPECT_EQ(
        trace.eventLines("store"),
        std::vector<std::string>{
            R"({"frame":7,"event":"store","key":"HOUSE_ADS_LAST_TIME","type":"integer","value":100000})"});
    EXPECT_EQ(readFromOutside(m_path, "HOUSE_ADS_LAST_TIME"), "100000");
    EXPECT_TRUE(Locker::canWrite(m_path)) << "another writer is not locked out";
    // The second frame has nothing to save. The trace must stay at one line, which shows that the
    // first frame's value is no longer waiting.
    engine::Director::getInstance()->mainLoop(1 / 60.f);
    EXPECT_EQ(trace.eventLines("store").size(), 1u) << "a frame with nothing new commits nothing";
    KeyValueStore::destroyInstance();
    engine::Director::reset();
    files->setWritablePath("");
}

// Another process holds a lock for longer than the store waits at start.
struct LockRow {
    const char* reason;
    const char* journalMode; // of the file the earlier run left
    const char* lockedBy;    // the other process's transaction
    // Depends on the lock taken: under a rollback journal BEGIN EXCLUSIVE shuts readers out, while
    // BEGIN IMMEDIATE keeps out other writers and still lets readers in.
    bool savedValuesReadable;
};

// A file may hold an integer or a flag as text (another writer's, or a
// hand-edited one): a number in int's range reads as it, anything else as 0.
TEST_F(KeyValueStoreTest, IntegersAndFlagsKeptAsTextReadAsTheirNumbers) {
    // The value column has no declared type, so SQLite stores '42' as the text it is given. An
    // INTEGER column would turn it into a number and the case under test would vanish.
    execSql(m_path, "CREATE TABLE kv (key TEXT PRIMARY KEY, type TEXT NOT NULL, value);"
                    "INSERT INTO kv VALUES ('n', 'integer', '42'), ('minus', 'integer', '-7'),"
                    "('word', 'integer', 'x'), ('huge', 'integer', '99999999999'),"
                    "('on', 'boolean', '1'), ('off', 'boolean', '0')");
    KeyValueStore store(m_path);
    // Read with default 5, so a 0 here is an answer and not the default. That differs from rows of
    // type text, where a value that is no number, such as hello, gives the caller's default.
    const std::vector<std::pair<const char*, int>> integers = {
        {"n", 42}, {"minus", -7}, {"word", 0}, {"huge", 0}, {"on", 1}, {"off", 0}};
    for (const auto& [key, expected] : integers) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store.getIntegerForKey(key, 5), expected);
    }
    EXPECT_EQ(store.getStringForKey("n"), "42");
    EXPECT_TRUE(store.getBoolForKey("on"));
    EXPECT_FALSE(store.getBoolForKey("off"));
}

TEST_F(KeyValueStoreTest, ALockedStoreIsNeverMovedAsideAndGetsTheWritesOnceFree) {
    const std::vector<LockRow> rows = {
        {"a rollback-journal store (as older versions left it) in another's exclusive "
         "transaction: nothing can be read",
         "DELETE", "BEGIN EXCLUSIVE", false},
        {"a rollback-journal store another process writes to: reads go on", "DELETE",
         "BEGIN IMMEDIATE", true},
        {"a write-ahead-log store another process writes to: reads go on", "WAL", "BEGIN IMMEDIATE",
         true},
    };
    const std::chrono::milliseconds wait{50};
    for (const LockRow& row : rows) {
        SCOPED_TRACE(row.reason);
        TempDir dir;
        const std::string path = dir.file("tellumbo.sqlite");
        execSql(path, (std::string("PRAGMA journal_mode=") + row.journalMode +
                       "; CREATE TABLE kv (key TEXT PRIMARY KEY, type TEXT NOT NULL, value);"
                       "INSERT INTO kv VALUES ('KEY_STAGE_STATUS1', 'text', 'y')")
                          .c_str());
        // Taken before the store opens, so the store meets the lock on its very first access and
        // has to tell "cannot read now" from "damaged".
        Locker locker(path, row.lockedBy);
        LogCapture log;
        KeyValueStore store(path, wait);
        EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), row.savedValuesReadable ? "y" : "");
        store.setStringForKey("KEY_STAGE_SCORE1", "~ti");
        // Two flushes and a frame's end all meet the lock, and the log below must still hold one
        // line for them.
        store.flush();
        store.flush();
        KeyValueStore::endFrame();
        EXPECT_EQ(store.getStringForKey("KEY_STAGE_SCORE1"), "~ti") << "kept in memory";
        EXPECT_EQ(log.count("locked by another process"), 1);
        EXPECT_EQ(log.lines().size(), 1u) << log.lines().back();
        EXPECT_TRUE(asideNames(dir.path()).empty());

        locker.release();
        // One flush after the release does both halves: it writes what waited in memory and makes
        // the saved rows readable, which in the first case had given an empty text.
        store.flush();
        EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), "y") << "read once free";
        EXPECT_EQ(readFromOutside(path, "KEY_STAGE_SCORE1"), "~ti");
        EXPECT_EQ(readFromOutside(path, "KEY_STAGE_STATUS1"), "y");
        EXPECT_EQ(log.lines().size(), 2u) << "and one line when it is written";
    }
}

// Closing is the last chance to write what waits in memory: it waits longer
// for another process's lock than a frame does.
TEST_F(KeyValueStoreTest, ClosingWaitsLongerForALockThanAFrameDoes) {
    execSql(m_path, "PRAGMA journal_mode=WAL; CREATE TABLE kv (key TEXT PRIMARY KEY, type TEXT "
                    "NOT NULL, value)");
    const std::chrono::milliseconds wait{100};
    auto store = std::make_unique<KeyValueStore>(m_path, wait);
    Locker locker(m_path, "BEGIN IMMEDIATE");
    {
        LogCapture quiet;
        store->setStringForKey("KEY_GAME_PLAY_TIME", "~u");
        // This flush gives up after its 100 ms and leaves the value in memory, so the closing
        // store has something to save.
        store->flush();
        ASSERT_EQ(quiet.count("locked by another process"), 1) << "kept in memory";
        // The lock has to go while the main thread is blocked in the store's destructor, so
        // another thread releases it after 400 ms, four times the frame's wait. The thread holds a
        // reference to `locker` and must be joined before that leaves its scope.
        std::thread releaser([&locker] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            locker.release();
        });
        store.reset(); // four frames' waits later the lock is gone
        releaser.join();
        EXPECT_EQ(quiet.count("closes with"), 0);
    }
    EXPECT_EQ(readFromOutside(m_path, "KEY_GAME_PLAY_TIME"), "~u");
}

// Rules of the test's own, on plain decimal texts: the greater stays, and a
// counter adds what the writer added to what it had seen.
std::optional<std::string> g_seen;

// An absent or empty text counts as 0. Other texts must start with a number, as std::stoi throws
// otherwise.
int numberOf(const std::optional<std::string>& text) {
    return text && !text->empty() ? std::stoi(*text) : 0;
}

// Compares as numbers, so 10 beats 9, which text order would reverse; on a tie the written text is
// returned. With 9 on disk and 6 written the result is 9.
std::string greater(const std::string&, const std::optional<std::string>& onDisk,
                    const std::optional<std::string>& seen, const std::string& written) {
    g_seen = seen;
    return numberOf(onDisk) > numberOf(written) ? *onDisk : written;
}

// Adds the writer's own increase to what the file holds now. With 7 on disk, 5 seen and 6 written
// it gives 7 + 6 - 5 = 8, so neither side's count is lost. If nothing was seen, the whole written
// number counts as the increase.
std::string counted(const std::string&, const std::optional<std::string>& onDisk,
                    const std::optional<std::string>& seen, const std::string& written) {
    return std::to_string(numberOf(onDisk) + numberOf(written) - numberOf(seen));
}

// Another process saves between this store's read and its commit: the rule
// sees the file's value inside the commit, and the game's view and its
// trace become what was stored.
TEST_F(KeyValueStoreTest, AWriteWithARuleMeetsWhatTheFileHoldsWhenItIsCommitted) {
    {
        KeyValueStore first(m_path);
        first.setStringForKey("best", "5");
        first.setStringForKey("count", "5");
    }
    TraceCapture trace;
    KeyValueStore store(m_path);
    // These reads are part of the setup: they make 5 the value the store has seen, which the rules
    // receive later as `seen`.
    ASSERT_EQ(store.getStringForKey("best"), "5");
    ASSERT_EQ(store.getStringForKey("count"), "5");
    // Changes the file behind the store's back, between its read and its commit. The store still
    // takes 5 for the current value of both keys.
    execSql(m_path, "UPDATE kv SET value = '9' WHERE key = 'best';"
                    "UPDATE kv SET value = '7' WHERE key = 'count'");
    store.setStringForKey("best", "6", greater);
    store.setStringForKey("count", "6", counted);
    EXPECT_EQ(store.getStringForKey("best"), "6") << "the write is seen until its commit";
    store.flush();
    EXPECT_EQ(g_seen, "5");
    EXPECT_EQ(readFromOutside(m_path, "best"), "9") << "the other's greater value stays";
    EXPECT_EQ(readFromOutside(m_path, "count"), "8") << "both counted one";
    EXPECT_EQ(store.getStringForKey("best"), "9");
    EXPECT_EQ(store.getStringForKey("count"), "8");
    // The trace has to show the value that was stored, 9, and not the 6 that was asked for. The
    // lines follow the order of the writes, so best comes first.
    const auto lines = trace.eventLines("store");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(R"("key":"best","type":"text","value":"9")"), std::string::npos)
        << lines[0];
}

// A caller keeps what it read while the revision stays: so every way a read
// can come to answer otherwise must move it, and reading what is kept must not.
TEST_F(KeyValueStoreTest, TheRevisionMovesWheneverAReadMayAnswerOtherwise) {
    {
        KeyValueStore first(m_path);
        first.setStringForKey("best", "5");
    }
    KeyValueStore store(m_path);
    ASSERT_EQ(store.getStringForKey("best"), "5");
    std::uint64_t seen = store.getRevision();
    // Compares with the last revision and then remembers the new one, so each call covers just
    // what happened since the call before it.
    const auto moved = [&] {
        const std::uint64_t now = store.getRevision();
        const bool changed = now != seen;
        seen = now;
        return changed;
    };
    EXPECT_EQ(store.getStringForKey("best"), "5");
    EXPECT_EQ(store.getStringForKey("other"), "");
    EXPECT_FALSE(moved()) << "reads answered by the file or the kept values";
    {
        const KeyValueStore memoryOnly("");
        const std::uint64_t before = memoryOnly.getRevision();
        EXPECT_EQ(memoryOnly.getStringForKey("missing"), "");
        EXPECT_EQ(memoryOnly.getRevision(), before) << "a store without a file has the answer";
    }

    store.setStringForKey("best", "6");
    EXPECT_TRUE(moved()) << "a write";
    store.flush();
    // Called for its effect alone: it absorbs whatever the flush did to the revision, so that the
    // next check judges the next write.
    moved();
    execSql(m_path, "UPDATE kv SET value = '9' WHERE key = 'best'");
    store.setStringForKey("best", "7", greater);
    EXPECT_TRUE(moved());
    // The write left 7 in the store's view, and the rule now puts the file's 9 there. A caller
    // that kept the 7 can learn of this through the revision alone.
    store.flush();
    EXPECT_TRUE(moved()) << "a commit whose rule kept the file's value";
    EXPECT_EQ(store.getStringForKey("best"), "9");

    // If two stores could share a number, a caller that switched from one to the other would take
    // values kept from the first for current.
    const KeyValueStore second(m_dir.file("second.sqlite"));
    EXPECT_NE(second.getRevision(), store.getRevision()) << "two stores never share one";

    const std::string lockedPath = m_dir.file("locked.sqlite");
    execSql(lockedPath, "PRAGMA journal_mode=DELETE; CREATE TABLE kv (key TEXT PRIMARY KEY, "
                        "type TEXT NOT NULL, value); INSERT INTO kv VALUES ('best', 'text', 'y')");
    Locker locker(lockedPath, "BEGIN EXCLUSIVE");
    LogCapture log;
    const KeyValueStore locked(lockedPath, std::chrono::milliseconds{20});
    const std::uint64_t before = locked.getRevision();
    // The empty text only stands in until the lock is gone, although the file holds y. Moving the
    // revision keeps a caller from holding on to it as the lasting answer.
    EXPECT_EQ(locked.getStringForKey("best"), "");
    EXPECT_NE(locked.getRevision(), before) << "the default given for now";
}

// Reads made while another process held the file give defaults; a write made
// from one never lowers what the file holds once the lock is gone.
TEST_F(KeyValueStoreTest, AWriteMadeFromADefaultReadWhileLockedLowersNothing) {
    {
        KeyValueStore first(m_path);
        first.setStringForKey("best", "24097");
        first.setStringForKey("count", "5");
    }
    // As the sqlite3 shell holds it after "PRAGMA locking_mode=EXCLUSIVE" and
    // a write: nobody reads a write-ahead-log store either.
    Locker locker(m_path, "PRAGMA locking_mode=EXCLUSIVE; UPDATE kv SET value = value");
    LogCapture log;
    KeyValueStore store(m_path, std::chrono::milliseconds(20));
    EXPECT_EQ(store.getStringForKey("best"), "") << "nothing can be read";
    EXPECT_EQ(store.getStringForKey("count"), "");
    store.setStringForKey("best", "13250", greater);
    store.setStringForKey("count", "1", counted);
    store.flush();
    // A marker that the rule overwrites when it runs. After the flush, an absent value means the
    // rule was called with nothing seen, and the marker still standing would mean it was not
    // called at all.
    g_seen = "not called";
    locker.release();
    store.flush();
    EXPECT_EQ(g_seen, std::nullopt) << "nothing was seen";
    // The game had read an empty text and then wrote 13250, which must not replace the greater
    // 24097. The counter had also seen nothing, so its 1 is added in full: 5 + 1 - 0 = 6.
    EXPECT_EQ(readFromOutside(m_path, "best"), "24097");
    EXPECT_EQ(readFromOutside(m_path, "count"), "6");
    EXPECT_EQ(store.getStringForKey("best"), "24097") << "the game's view is the file's";
    EXPECT_EQ(store.getStringForKey("count"), "6");
}

// A store of 19 rows cut at 12,000 bytes (its key index's page short) still
// gives every row; a file cut in half or a garbled page of values loses only
// the rows stored past the cut or on that page. What is read goes into a
// fresh store; the damaged file is kept aside as it was.
struct DamageRow {
    const char* reason;
    int rows;
    // Together with the number of rows this sets the size of the file. 300 values of 200 bytes
    // spread over many pages, so a row survives or is lost by its place, while 19 values of 20
    // bytes leave the table small.
    std::size_t valueBytes;
    // Damages the file's bytes; gives the byte range whose rows are lost.
    std::function<std::pair<std::size_t, std::size_t>(std::string& bytes)> damage;
};

// Pads the marker to the full length with a letter that varies by row; row 5 with 200 bytes is
// "value-5-" followed by f's. The dash after the number keeps row 1 from matching row 15 in a
// search. `bytes` must leave room for the marker, at most 10 characters for the rows used here, as
// a smaller size would cut it off.
std::string rowValue(int n, std::size_t bytes) {
    std::string value = "value-" + std::to_string(n) + "-";
    value.resize(bytes, static_cast<char>('a' + n % 26));
    return value;
}

// SQLite's default page size. Dividing an offset by it and multiplying again gives the start of
// the page: offset 50,000 lies in the page that begins at 49,152.
constexpr std::size_t kPageBytes = 4096;

TEST_F(KeyValueStoreTest, ACorruptStoreGivesEveryRowItStillHoldsToAFreshStore) {
    const std::vector<DamageRow> rows = {
        {"cut at 12,000 bytes, in the key index", 19, 20,
         [](std::string& bytes) {
             // Makes sure that the resize really shortens the file; on a shorter one it would
             // append zero bytes instead. The returned range is empty, as no row's value lies past
             // the cut.
             EXPECT_GT(bytes.size(), 12000u);
             bytes.resize(12000);
             return std::pair<std::size_t, std::size_t>{12000, 12000};
         }},
        {"cut in half", 300, 200,
         [](std::string& bytes) {
             // Half the size, rounded down to a whole page: a file of 23 pages is cut after 11, at
             // 45,056 bytes. The old size is taken before the resize, as it marks the end of the
             // lost range.
             const std::size_t cut = bytes.size() / 2 / kPageBytes * kPageBytes;
             const std::size_t end = bytes.size();
             bytes.resize(cut);
             return std::pair{cut, end};
         }},
        {"one page of values garbled", 300, 200,
         [](std::string& bytes) {
             const std::size_t page = bytes.find("value-150-") / kPageBytes * kPageBytes;
             // Spares the first 8 bytes, the header of a table leaf page. The page still claims to
             // be a normal leaf while its cell pointers and rows are garbage, so the damage shows
             // only when the rows themselves are read.
             std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page) + 8, kPageBytes - 8,
                         static_cast<char>(0xA5));
             return std::pair{page, page + kPageBytes};
         }},
    };
    for (const DamageRow& row : rows) {
        SCOPED_TRACE(row.reason);
        TempDir dir;
        const std::string path = dir.file("tellumbo.sqlite");
        {
            KeyValueStore store(path);
            for (int n = 0; n < row.rows; ++n) {
                store.setStringForKey("KEY_" + std::to_string(n), rowValue(n, row.valueBytes));
            }
        }
        std::string bytes = readFile(path);
        // `damage` changes `bytes` in place, so a copy is kept to find where each row stood
        // before.
        const std::string intact = bytes;
        const auto [lostFrom, lostTo] = row.damage(bytes);
        std::set<std::string> lost;
        for (int n = 0; n < row.rows; ++n) {
            const std::size_t at = intact.find("value-" + std::to_string(n) + "-");
            ASSERT_NE(at, std::string::npos);
            // The range includes its start and excludes its end, so the equal bounds of the first
            // case lose nothing. A row is judged by where its value begins in the undamaged file.
            if (at >= lostFrom && at < lostTo) {
                lost.insert("KEY_" + std::to_string(n));
            }
        }
        writeFile(path, bytes);
        LogCapture log;
        {
            KeyValueStore store(path);
            EXPECT_EQ(store.getStringForKey("KEY_5"), rowValue(5, row.valueBytes));
        }
        EXPECT_EQ(readFile(path + ".corrupt-1"), bytes) << "the damaged file is kept as it was";
        const std::size_t saved = static_cast<std::size_t>(row.rows) - lost.size();
        ASSERT_EQ(log.lines().size(), 1u);
        // The space in front keeps a count of 19 from matching inside 119.
        EXPECT_NE(log.lines()[0].find(" " + std::to_string(saved) + " rows saved"),
                  std::string::npos)
            << log.lines()[0];
        KeyValueStore reopened(path);
        for (int n = 0; n < row.rows; ++n) {
            const std::string key = "KEY_" + std::to_string(n);
            // A lost row must read as empty, and a surviving one must match in full; a
            // half-rescued value would fail.
            EXPECT_EQ(reopened.getStringForKey(key),
                      lost.count(key) != 0 ? "" : rowValue(n, row.valueBytes))
                << key;
        }
        EXPECT_EQ(asideNames(dir.path()), std::vector<std::string>{"tellumbo.sqlite.corrupt-1"});
    }
}

// The store is damaged and another process holds it, so the game's writes
// wait in memory; once free, the repair rescues the older values of the same
// keys. What the game wrote is newer and stays, in the repaired file, and in
// memory when no repair can be written.
TEST_F(KeyValueStoreTest, WritesMadeWhileADamagedStoreWasLockedWinOverItsRescuedRows) {
    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "no room for the repair: memory only" : "repair written");
        TempDir dir;
        const std::string path = dir.file("tellumbo.sqlite");
        {
            KeyValueStore store(path);
            for (int n = 0; n < 300; ++n) {
                store.setStringForKey("KEY_" + std::to_string(n), rowValue(n, 200));
            }
        }
        std::string bytes = readFile(path);
        const std::size_t page = bytes.find("value-150-") / kPageBytes * kPageBytes;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page) + 8, kPageBytes - 8,
                    static_cast<char>(0xA5));
        writeFile(path, bytes);

        // Held before the store opens, so the store cannot look into the file and finds the damage
        // only after the release.
        Locker locker(path, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE");
        SimulatedDisk disk;
        LogCapture log;
        KeyValueStore store(path, std::chrono::milliseconds(20));
        store.setStringForKey("KEY_5", "newer");
        store.flush();
        // Set while the lock still stands, so that the repair, which can first run in the flush
        // below, meets the full disk from its start.
        disk.setFull(diskFull);
        locker.release();
        store.flush();
        EXPECT_EQ(log.count("is damaged"), 1) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_EQ(store.getStringForKey("KEY_5"), "newer");
        EXPECT_EQ(store.getStringForKey("KEY_6"), rowValue(6, 200)) << "rescued";
        // With the disk full no repaired file could be written, so only the store's own answers
        // above can be checked in that case.
        if (!diskFull) {
            EXPECT_EQ(readFromOutside(path, "KEY_5"), "newer");
        }
    }
}

// A full disk at the first start leaves an empty file; later starts must
// take it for the fresh store it is, not a damaged one to keep aside.
TEST_F(KeyValueStoreTest, AFullDiskAtFirstStartKeepsNothingAsideAndWritesOnceThereIsRoom) {
    testsupport::SimulatedDisk disk;
    disk.setFull(true);
    // Each round opens and closes a store on the same path, so from the second launch on the store
    // meets what the failed one before it left behind.
    for (int launch = 1; launch <= 3; ++launch) {
        SCOPED_TRACE("launch " + std::to_string(launch));
        LogCapture log;
        KeyValueStore store(m_path);
        store.setStringForKey("KEY_SOUND", "z");
        store.flush();
        EXPECT_EQ(store.getStringForKey("KEY_SOUND"), "z") << "the run plays on with it";
        EXPECT_EQ(log.count("write failed for key KEY_SOUND"), 1);
        EXPECT_EQ(log.count("corrupt"), 0);
    }
    EXPECT_TRUE(asideNames(m_dir.path()).empty());

    LogCapture log;
    KeyValueStore store(m_path);
    store.setStringForKey("KEY_SOUND", "z");
    store.flush();
    disk.setFull(false);
    store.flush();
    EXPECT_EQ(readFromOutside(m_path, "KEY_SOUND"), "z");
    EXPECT_EQ(log.count("written now"), 1);
}

// What stands in the store's place, or in one of its side files' places.
struct EntryRow {
    const char* reason;
    // Added to the store's path to name the entry that is replaced; empty for the store itself.
    const char* suffix;
    std::function<void(const std::string& entry, const std::string& outside)> make;
    // Checks the kind of the entry that was moved aside, as a link must be moved as a link and not
    // followed or copied.
    bool (*isMoved)(const fs::path& moved);
};

// Uses symlink_status because it looks at the entry itself; the plain status would follow the
// link, and a link to nothing would look like no entry at all.
bool isLink(const fs::path& p) {
    return fs::is_symlink(fs::symlink_status(p));
}

bool isDirectory(const fs::path& p) {
    return fs::is_directory(fs::symlink_status(p));
}

TEST_F(KeyValueStoreTest, ALinkOrOtherEntryInTheStoresPlaceIsMovedAsideNotWrittenThrough) {
    // The standard call takes the target first and the new link second, the reverse of the order
    // used in these rows.
    const auto linkTo = [](const std::string& entry, const std::string& outside) {
        fs::create_symlink(outside, entry);
    };
    const std::vector<EntryRow> rows = {
        {"the store is a link to a store elsewhere", "",
         [&](const std::string& entry, const std::string& outside) {
             // The target is a sound store, so it can be turned away for being reached through a
             // link and for no other reason.
             makeValidStore(outside);
             linkTo(entry, outside);
         },
         isLink},
        {"the store is a link to nothing", "",
         [&](const std::string& entry, const std::string& outside) {
             linkTo(entry, outside + "-missing");
         },
         isLink},
        {"the store is a directory", "",
         [](const std::string& entry, const std::string&) { fs::create_directory(entry); },
         isDirectory},
        {"the write-ahead log is a link", "-wal", linkTo, isLink},
        {"the rollback journal is a link", "-journal", linkTo, isLink},
        {"the shared-memory file is a link", "-shm", linkTo, isLink},
    };
    for (const EntryRow& row : rows) {
        SCOPED_TRACE(row.reason);
        TempDir dir;
        TempDir elsewhere;
        const std::string path = dir.file("tellumbo.sqlite");
        const std::string outside = elsewhere.file("target");
        const bool sideFile = std::string(row.suffix) != "";
        // These rows need a sound store beside the bad entry, to show that its value stays
        // readable. The block also closes that store before the link is made; SQLite removes its
        // log and shared-memory files on the last clean close, which frees their names.
        if (sideFile) {
            KeyValueStore store(path);
            store.setStringForKey("KEY_STAGE_STATUS1", "y");
            writeFile(outside, std::string(4096, 'x'));
        }
        row.make(path + row.suffix, outside);
        const std::string outsideBefore = readFile(outside);
        LogCapture log;
        {
            KeyValueStore store(path);
            store.setStringForKey("fresh", "1");
            store.flush();
            EXPECT_EQ(store.getStringForKey("KEY_STAGE_STATUS1"), sideFile ? "y" : "");
        }
        EXPECT_EQ(readFile(outside), outsideBefore) << "nothing written through";
        EXPECT_EQ(fs::exists(outside + "-missing"), false);
        // The suffix comes after the number, as in .corrupt-1-wal, so a side file keeps the name
        // SQLite would look for beside a database called .corrupt-1.
        EXPECT_TRUE(row.isMoved(path + ".corrupt-1" + row.suffix));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("not a regular file"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(".corrupt-1"), std::string::npos) << log.lines()[0];
        KeyValueStore reopened(path);
        EXPECT_EQ(reopened.getStringForKey("fresh"), "1");
    }
}

// Only the store's own entries must not be links: a data directory reached
// through one (Android's /data/user/0 is a link) is used as it is.
TEST_F(KeyValueStoreTest, AStoreInADirectoryReachedThroughALinkIsUsedAsItIs) {
    fs::create_directory(m_dir.file("real"));
    fs::create_directory_symlink(m_dir.file("real"), m_dir.file("linked"));
    LogCapture log;
    {
        KeyValueStore store(m_dir.file("linked/tellumbo.sqlite"));
        store.setIntegerForKey("device_id", 42);
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    // Read through the real directory and not the link, which shows where the data ended up.
    EXPECT_EQ(readFromOutside(m_dir.file("real/tellumbo.sqlite"), "device_id"), "42");
}

} // namespace
