// Repairing a damaged store must never leave an empty one: the process is
// killed before every sync of a repair, and the power fails at every step of
// it, and each time the next start finds every rescued row. A file that is
// not the store's own schema is damage too, and never runs what it holds.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "KeyValueStoreTestSupport.hpp"
#include "engine/KeyValueStore.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/SimulatedDisk.hpp"
#include "tests/support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using engine::KeyValueStore;
using testsupport::LogCapture;
using testsupport::SimulatedDisk;
using testsupport::TempDir;
using Kind = SimulatedDisk::Op::Kind;

constexpr std::size_t kPage = 4096;

std::string rowValue(int n) {
    std::string value = "value-" + std::to_string(n) + "-";
    value.resize(200, static_cast<char>('a' + n % 26));
    return value;
}

// A store of 300 rows with one page of values garbled, and its side files
// gone as after a clean close.
std::string damagedStore(const std::string& path) {
    {
        KeyValueStore store(path);
        for (int n = 0; n < 300; ++n) {
            store.setStringForKey("KEY_" + std::to_string(n), rowValue(n));
        }
    }
    std::string bytes = storetest::readFile(path);
    const std::size_t page = bytes.find("value-150-") / kPage * kPage;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page) + 8, kPage - 8,
                static_cast<char>(0xA5));
    storetest::writeFile(path, bytes);
    return bytes;
}

// Every row a start finds in `dir`, the store's own writes aside.
std::map<std::string, std::string> rowsIn(const std::string& dir) {
    const LogCapture quiet;
    KeyValueStore store(dir + "/tellumbo.sqlite");
    std::map<std::string, std::string> rows;
    for (int n = 0; n < 300; ++n) {
        const std::string key = "KEY_" + std::to_string(n);
        if (store.hasKey(key)) {
            rows[key] = store.getStringForKey(key);
        }
    }
    return rows;
}

TEST(KeyValueStoreRepairTest, AKillOrAPowerCutAtAnyStepOfARepairLosesNoRescuedRow) {
    TempDir source;
    const std::string path = source.file("tellumbo.sqlite");
    damagedStore(path);
    const SimulatedDisk::Files initial = SimulatedDisk::filesIn(source.path());

    // One repair, recorded; then a write into the repaired store.
    std::vector<SimulatedDisk::Op> ops;
    {
        SimulatedDisk disk;
        const LogCapture quiet;
        KeyValueStore store(path);
        store.setStringForKey("after", "1");
        store.flush();
        ops = disk.ops();
    }
    const std::map<std::string, std::string> rescued = rowsIn(source.path());
    ASSERT_GT(rescued.size(), 250u);
    ASSERT_LT(rescued.size(), 300u) << "the garbled page's rows are lost to every repair";

    int kills = 0;
    int cuts = 0;
    int lost = 0;
    std::mt19937_64 random(5);
    TempDir trial;
    const auto check = [&](const SimulatedDisk::Files& files, const std::string& what) {
        SimulatedDisk::restore(files, trial.path());
        const auto found = rowsIn(trial.path());
        if (found != rescued) {
            ++lost;
            ADD_FAILURE() << what << ": " << found.size() << " of " << rescued.size()
                          << " rescued rows found";
        }
        EXPECT_FALSE(fs::exists(trial.file("tellumbo.sqlite.repair"))) << what;
    };
    for (std::size_t k = 0; k <= ops.size(); ++k) {
        const bool beforeSync =
            k == ops.size() || ops[k].kind == Kind::Sync || ops[k].kind == Kind::DirSync;
        if (beforeSync) {
            ++kills;
            check(SimulatedDisk::afterKill(ops, k, initial),
                  "killed before operation " + std::to_string(k));
        }
        for (int draw = 0; draw < 3; ++draw) {
            ++cuts;
            check(SimulatedDisk::powerCut(ops, k, random, initial),
                  "power cut after " + std::to_string(k) + " operations");
        }
    }
    std::printf("repair: %d kills before a sync and %d power cuts over %zu disk operations, %zu "
                "rescued rows: %d starts lost rows\n",
                kills, cuts, ops.size(), rescued.size(), lost);
}

// A repair written but not yet in place when the run ended is put in place by
// the next start, the damaged file kept aside as always.
TEST(KeyValueStoreRepairTest, TheNextStartFinishesARepairThatWasNotPutInPlace) {
    TempDir dir;
    const std::string path = dir.file("tellumbo.sqlite");
    const std::string damaged = damagedStore(path);
    {
        KeyValueStore repaired(dir.file("repaired.sqlite"));
        repaired.setStringForKey("KEY_7", rowValue(7));
    }
    fs::rename(dir.file("repaired.sqlite"), path + ".repair");
    storetest::writeFile(path + ".repair-new", "half a file");
    LogCapture log;
    {
        KeyValueStore store(path);
        EXPECT_EQ(store.getStringForKey("KEY_7"), rowValue(7));
        EXPECT_FALSE(store.hasKey("KEY_8")) << "the repair is the store now";
    }
    EXPECT_EQ(storetest::readFile(path + ".corrupt-1"), damaged);
    EXPECT_FALSE(fs::exists(path + ".repair"));
    EXPECT_FALSE(fs::exists(path + ".repair-new"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("put in place"), std::string::npos) << log.lines()[0];
}

// What a file that is not the store's own may hold around a kv table with
// our rows: each is damage, its rows go into a repaired store, and nothing it
// defines ever runs.
struct ForeignRow {
    const char* reason;
    const char* sql;  // run on a store holding KEY_STAGE_STATUS1
    bool rowsRescued; // false: the rows are not in a table of ours
};

TEST(KeyValueStoreRepairTest, AFileThatIsNotOurSchemaIsRepairedAndNeverRunsWhatItHolds) {
    const std::vector<ForeignRow> rows = {
        {"a trigger that never ends on every insert",
         "CREATE TRIGGER spin AFTER INSERT ON kv BEGIN WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
         "SELECT x + 1 FROM c) SELECT count(*) FROM c; END",
         true},
        {"a value column that refuses every value",
         "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = 'CREATE TABLE kv (key TEXT "
         "PRIMARY KEY, type TEXT NOT NULL, value CHECK(0))' WHERE name = 'kv'",
         true},
        {"another table beside it", "CREATE TABLE extra (x)", true},
        {"a view beside it", "CREATE VIEW everything AS SELECT * FROM kv", true},
        {"an index of its own", "CREATE INDEX byType ON kv (type)", true},
        {"kv is a view of a query that never ends",
         "ALTER TABLE kv RENAME TO data; CREATE VIEW kv AS WITH RECURSIVE c(x) AS (SELECT 1 "
         "UNION ALL SELECT x + 1 FROM c) SELECT 'k' AS key, 'text' AS type, x AS value FROM c",
         false},
    };
    for (const ForeignRow& row : rows) {
        SCOPED_TRACE(row.reason);
        TempDir dir;
        const std::string path = dir.file("tellumbo.sqlite");
        {
            KeyValueStore store(path);
            store.setStringForKey("KEY_STAGE_STATUS1", "y");
        }
        storetest::execSql(path, row.sql);
        // Whatever the file holds runs in a child that a minute's alarm ends.
        const int code = storetest::runInChild([&] {
            alarm(60);
            LogCapture log;
            {
                KeyValueStore store(path);
                if (store.getStringForKey("KEY_STAGE_STATUS1") != (row.rowsRescued ? "y" : "")) {
                    return 2;
                }
                store.setStringForKey("KEY_STAGE_STATUS2", "z");
                store.flush();
            }
            const bool damaged = log.count("is damaged (") == 1;
            for (const std::string& line : damaged ? std::vector<std::string>{} : log.lines()) {
                std::fprintf(stderr, "%s\n", line.c_str());
            }
            return damaged ? 0 : 3;
        });
        ASSERT_EQ(code, 0) << "2: rows, 3: the log line, -1: it hung or crashed";
        EXPECT_TRUE(fs::exists(path + ".corrupt-1")) << "the foreign file is kept aside";
        LogCapture log;
        KeyValueStore reopened(path);
        EXPECT_EQ(reopened.getStringForKey("KEY_STAGE_STATUS2"), "z");
        EXPECT_TRUE(log.lines().empty()) << "the repaired store is ours: " << log.lines()[0];
    }
}

} // namespace
