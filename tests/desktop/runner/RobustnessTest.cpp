// Bad outside input against the real runner: garbage in the saved values, a
// broken database file, hostile resources, broken settings, a service that
// refuses, hangs or answers garbage, and odd scripts. Every run must end
// normally with its result, keep the saved progress of the other stages,
// write nothing outside its data directory, and (in the sanitizer build)
// draw no sanitizer report.
//
// Sections:
//   [helpers]   sandboxed runs, trace reading, the map probe, store access
//   [store]     garbage values under every saved key
//   [database]  a corrupt or truncated store file
//   [resources] garbage images, sprite sheets, texts and sounds
//   [settings]  settings files that are no settings
//   [service]   a login service that refuses, hangs or answers garbage
//   [script]    scripts with odd bytes, numbers and touches
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "engine/KeyValueStore.hpp"
#include "progress/StageMapScene.hpp"
#include "store/EncryptionUtil.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/desktop/RunnerProcess.hpp"
#include "tests/support/StoreSeed.hpp"
#include "tests/support/TraceRecorder.hpp"
#include "tests/support/runner/MapProbe.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using runner_test::Outcome;
using testsupport::MapProbe;

// [helpers] ---------------------------------------------------------------------

constexpr const char* kCredential = "robust:n0t-in-any-log";
// The one file a run may write outside its data directory, when asked to.
constexpr const char* kScreenshot = "shot.png";

// Dumping the text as a JSON string quotes and escapes it, and the replace handler turns each
// invalid UTF-8 sequence into U+FFFD. The default strict handler would throw on such bytes, and
// the scripts and stores here can bring them into the runner's messages.
std::string withoutBadBytes(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Searches the error output for the marks the sanitizers print. The text has to be searched, as
// the exit status alone does not tell: UndefinedBehaviorSanitizer by default prints its "runtime
// error:" line and lets the program go on to a normal end.
bool hasSanitizerReport(const std::string& err) {
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                             "runtime error:", "Sanitizer:DEADLYSIGNAL"})
        if (err.find(mark) != std::string::npos)
            return true;
    return false;
}

// Returns a copy of the first result event, or nothing when the run wrote none, so callers test
// the optional before they read from it. Each event must be an object with an "event" member,
// since operator[] on a const json value may not be used with a missing key.
std::optional<json> resultIn(const std::vector<json>& events) {
    for (const auto& e : events)
        if (e["event"] == "result")
            return e;
    return std::nullopt;
}

// Matches `part` anywhere in the text of a log event, so a test names only the fixed words of a
// message and not its paths or numbers. The event kind is compared first because "text" is read
// only from log events.
bool logged(const std::vector<json>& events, const std::string& part) {
    for (const auto& e : events)
        if (e["event"] == "log" && e["text"].get<std::string>().find(part) != std::string::npos)
            return true;
    return false;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // The parent may not exist yet, for example a data directory before its first run, and an
    // ofstream makes no directories. Binary mode keeps the bytes as given, and trunc drops the old
    // content, so a shorter text leaves no tail of a longer one.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file below `root`, relative to it.
std::set<std::string> filesBelow(const fs::path& root) {
    std::set<std::string> files;
    // A missing root counts as empty. The directory iterator would throw on it, and a test that
    // expects nothing to be written may find no data directory at all.
    if (!fs::exists(root))
        return files;
    // Directories are listed as well as files, so an empty directory left by a run also shows up
    // in a comparison.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// The store file as rows "type|storage class|hex of the value", by key.
using StoreRows = std::map<std::string, std::string>;

// Reads the rows with plain SQL instead of the game's store class, so values that the class would
// convert or reject are compared as they lie in the file. The ABlob kind, for example, reads as
// "text|blob|00FF00FF4B00" and SqlNull as "text|null|". A file that cannot be opened or has no
// fitting table gives an empty map.
StoreRows storeRows(const fs::path& file) {
    StoreRows rows;
    sqlite3* db = nullptr;
    // Read-only, so that looking at the store neither creates a missing file nor changes an
    // existing one between two snapshots.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT key, type || '|' || typeof(value) || '|' || hex(value) "
                               "FROM kv",
                               -1, &select, nullptr) == SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW)
                rows[reinterpret_cast<const char*>(sqlite3_column_text(select, 0))] =
                    reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        }
        // The statement has to be finalized before the connection is closed: sqlite3_close refuses
        // with SQLITE_BUSY while a statement is open. Finalizing the null pointer left by a failed
        // prepare does nothing.
        sqlite3_finalize(select);
    }
    // Stands outside the if because SQLite usually hands out a connection even when opening fails,
    // and that one must be closed too. Closing null does nothing.
    sqlite3_close(db);
    return rows;
}

// Writes the store file of a data directory as the game and a tamperer
// would, all at commit(): the values through one store and one commit, then
// the rows that no store call writes.
class StoreWriter {
public:
    // Only keeps the path. Nothing reaches the disk before commit(), so a writer dropped without
    // it leaves no file.
    explicit StoreWriter(fs::path file) : m_file(std::move(file)) {}

    // Numbers are stored as scrambled decimal text, so -1 becomes the two characters "-1" before
    // the scrambling.
    void scrambled(const std::string& key, int value) { scrambledText(key, std::to_string(value)); }
    // Takes the text by value because XORM changes it in place. The entry's own key serves as the
    // scrambling key, which is why decoded() passes the key twice, and the two numbers are the
    // first and last index: 0 and 2 for "401".
    void scrambledText(const std::string& key, std::string text) {
        EncryptionUtil::XORM(text, 0, static_cast<int>(text.size()) - 1, key.c_str());
        plain(key, text);
    }
    // Stores the text without scrambling, which the game's decoder does not expect under a
    // scrambled key. Also the last step of scrambledText().
    void plain(const std::string& key, const std::string& text) {
        m_entries.emplace_back(key, text);
    }
    void integer(const std::string& key, int value) { m_entries.emplace_back(key, value); }
    void boolean(const std::string& key, bool value) { m_entries.emplace_back(key, value); }
    // A row no KeyValueStore call writes: `value` is an SQL expression.
    void sql(const std::string& key, const std::string& type, const std::string& value) {
        // The three parts are joined into the statement without any escaping, so key and type must
        // hold no quote, and value must bring its own: "'abc'" is a text, NULL and X'00FF' are
        // expressions. For SqlNull under KEY_SOUND the statement ends in VALUES ('KEY_SOUND',
        // 'text', NULL).
        m_rows.push_back("INSERT OR REPLACE INTO kv (key, type, value) VALUES ('" + key + "', '" +
                         type + "', " + value + ")");
    }

    void commit() {
        // Comes first, and runs even without entries, because the raw rows below need the kv
        // table. Both lists are emptied once written, so a second commit() writes only what was
        // added since the first.
        testsupport::StoreSeed::writeFile(m_file.string(), m_entries); // makes the table too
        m_entries.clear();
        if (m_rows.empty())
            return;
        sqlite3* db = nullptr;
        // ASSERT_EQ returns from commit() alone, not from the calling test, and can be used here
        // because commit() returns void. The loop below uses EXPECT_EQ instead, so one refused row
        // does not hide the others and the connection is still closed.
        ASSERT_EQ(sqlite3_open(m_file.c_str(), &db), SQLITE_OK);
        for (const std::string& statement : m_rows)
            EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
        sqlite3_close(db);
        m_rows.clear();
    }

private:
    fs::path m_file;
    // Entries waiting for commit(), in the order they were added.
    std::vector<testsupport::StoreSeed::Entry> m_entries;
    // Complete SQL statements waiting for commit(), run after the entries.
    std::vector<std::string> m_rows;
};

// The runner with its home, data home and working directory inside the test
// directory, so that a file written anywhere but the data directory shows.
class RobustnessFixture : public runner_test::RunnerProcessFixture {
protected:
    void SetUp() override {
        // Runs before the rest because the directories below are made inside the base class's
        // m_dir.
        RunnerProcessFixture::SetUp();
        // These exist before runSandboxed() takes its first listing, so only what a run puts into
        // them is reported, not the directories themselves.
        for (const char* dir : {"home", "xdg", "cwd", "input"})
            fs::create_directories(m_dir / dir);
    }

    Outcome runSandboxed(std::vector<std::string> args, const std::string& input = "") {
        // The listing has to be taken before the run. Names are compared and not contents, so
        // inputs, probe files and copied assets that a test placed earlier are not reported as
        // written by the runner.
        const std::set<std::string> before = filesOutsideData();
        const fs::path cwd = fs::current_path();
        const char* home = std::getenv("HOME");
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        const std::string savedHome = home != nullptr ? home : "";
        ::setenv("HOME", (m_dir / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_dir / "xdg").c_str(), 1);
        ::setenv("TELLUMBO_SERVICE_CREDENTIAL", kCredential, 1);
        // The child process inherits the current directory and the environment, so both are
        // changed in this process and put back after the run. They belong to the whole process:
        // two runs must not overlap in one test program. A file the runner opens by a relative
        // path lands in cwd and is found below.
        fs::current_path(m_dir / "cwd");
        Outcome o = run(std::move(args), input);
        fs::current_path(cwd);
        ::setenv("HOME", savedHome.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("TELLUMBO_SERVICE_CREDENTIAL");

        // Checked for every sandboxed run, also for those a test expects to be refused. The
        // excerpt is cut to 4000 bytes to keep the failure message readable.
        EXPECT_FALSE(hasSanitizerReport(o.err)) << o.err.substr(0, 4000);
        std::set<std::string> added;
        // The excepted names are compared as whole paths relative to the test directory. The
        // capture file "stdout" at its top passes, while "cwd/stdout" or "home/shot.png" would
        // still be reported.
        for (const auto& file : filesOutsideData())
            if (before.count(file) == 0 && file != "stdin" && file != "stdout" &&
                file != "stderr" && file != kScreenshot)
                added.insert(file);
        for (const auto& file : added)
            ADD_FAILURE() << "written outside the data directory: " << file;
        // Looks for the part of kCredential after the colon, so the credential is found even when
        // it is printed without the name in front. The two texts must be changed together.
        for (const std::string* text : {&o.out, &o.err})
            EXPECT_EQ(text->find("n0t-in-any-log"), std::string::npos) << "the credential shows";
        return o;
    }

    // A run that must end normally with a result; returns its events.
    std::vector<json> expectResult(const Outcome& o) {
        // Expectations, not assertions, as a function that returns a value cannot use ASSERT. The
        // events come back even after a failure, so a caller that reads from the result must test
        // the optional again.
        EXPECT_EQ(o.status, 0) << withoutBadBytes(o.err.substr(0, 4000));
        auto events = testsupport::TraceRecorder::parseLines(o.out);
        EXPECT_TRUE(resultIn(events)) << "no result event";
        // The emptiness test goes first because back() on an empty vector is undefined. An "end"
        // event in last place shows that the runner closed its trace itself and was not cut off
        // after the result.
        EXPECT_TRUE(!events.empty() && events.back()["event"] == "end");
        return events;
    }

    // Title → map → the stage the map opens on, played by the built-in
    // player to its result.
    Outcome runFlow(const MapProbe& probe, std::vector<std::string> extra = {},
                    std::uint64_t wait = 0) {
        // Builds a two-tap script and passes it on standard input. Without a wait the taps fall on
        // frames 30 and 100 and the run may last 8000 frames; with a wait of 300000 they fall on
        // 300030 and 300100 and the limit is 308000, so the stage gets the same time either way.
        std::ostringstream script;
        script << wait + 30 << " tap " << probe.start.x << ' ' << probe.start.y << '\n'
               << wait + 100 << " tap " << probe.marker.x << ' ' << probe.marker.y << '\n';
        // The fixed seed and epoch keep the random and clock inputs equal from run to run. The
        // trace goes to standard output, where expectResult() reads it.
        std::vector<std::string> args = {"--headless", "--start",    "title",
                                         "--seed",     "1",          "--epoch",
                                         "100000",     "--autoplay", "--exit-on-result",
                                         "--trace",    "-",          "--script",
                                         "-",          "--frames",   std::to_string(wait + 8000)};
        // Extra options go to the end, after the built-in ones.
        args.insert(args.end(), extra.begin(), extra.end());
        return runSandboxed(args, script.str());
    }

    // Everything in the test directory but the data directory.
    std::set<std::string> filesOutsideData() const {
        std::set<std::string> files;
        // The name "data" and the prefix "data/" are tested apart, so a neighbour such as "data2"
        // or "database" still counts as outside.
        for (const auto& file : filesBelow(m_dir))
            if (file != "data" && file.rfind("data/", 0) != 0)
                files.insert(file);
        return files;
    }

    // Takes the data directory as it stands, so the store must be seeded before the call if the
    // map is to open according to it. The second directory lies outside the data directory; the
    // call therefore has to come before runSandboxed(), whose first listing then includes whatever
    // is left there.
    MapProbe probe() { return MapProbe::of(data(), m_dir / "probe"); }
    fs::path data() const { return m_dir / "data"; }
    // The name is repeated in the database tests, which look for the damaged file beside it under
    // the same name with a suffix.
    fs::path storeFile() const { return data() / "tellumbo.sqlite"; }
};

using RobustnessProcessTest = RobustnessFixture;

// Table rows print as their names, not as bytes.
template <typename Row> void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// [store] -----------------------------------------------------------------------

struct Garbage {
    // Used by the instantiation as the test's name suffix.
    const char* name;
    // Shown by SCOPED_TRACE when a check fails.
    const char* reason;
    // Gets the key as an argument, so one kind can be put under every key, and only queues the
    // entry: the caller commits.
    std::function<void(StoreWriter&, const std::string& key)> write;
};

// Printed by name, not as bytes.
void PrintTo(const Garbage& row, std::ostream* out) {
    *out << row.name;
}

// The order has no meaning, as each kind becomes a test of its own. Most kinds go through
// scrambledText(), so they decode to the odd value they stand for; the rest are left unscrambled
// or written as raw rows, to test the reading itself.
const std::vector<Garbage>& garbageKinds() {
    static const std::vector<Garbage> kinds = {
        {"IntMax", "the largest number: no sum or +1 may overflow",
         [](StoreWriter& w, const std::string& k) { w.scrambled(k, INT_MAX); }},
        {"IntMin", "the most negative number",
         [](StoreWriter& w, const std::string& k) { w.scrambled(k, INT_MIN); }},
        {"MinusOne", "negative: no index, no stage, no count",
         [](StoreWriter& w, const std::string& k) { w.scrambled(k, -1); }},
        {"Million", "far beyond every range the game knows",
         [](StoreWriter& w, const std::string& k) { w.scrambled(k, 1000000); }},
        {"TooManyDigits", "more digits than any integer holds",
         [](StoreWriter& w, const std::string& k) {
             // Longer than the 19 digits of the largest signed 64-bit number. It is scrambled, so
             // the decoder yields these digits and the conversion to a number meets the overflow.
             w.scrambledText(k, "999999999999999999999999999999");
         }},
        {"NonDigits", "no number at all",
         [](StoreWriter& w, const std::string& k) { w.scrambledText(k, "x12abc"); }},
        {"Empty", "an empty text: the default",
         [](StoreWriter& w, const std::string& k) { w.plain(k, ""); }},
        {"VeryLong", "a 64 KB text",
         [](StoreWriter& w, const std::string& k) {
             // 65536 sevens, so this is an over-long text and a number out of range at once.
             w.scrambledText(k, std::string(64 * 1024, '7'));
         }},
        {"RawBytes", "unscrambled bytes with NUL and invalid UTF-8",
         [](StoreWriter& w, const std::string& k) {
             // The length 15 has to be given: without it the string would end at the NUL after two
             // bytes. Six raw bytes, the seven letters and the two line-end characters make up the
             // 15.
             w.plain(k, std::string("\xff\xfe\0\x01\x80\xc0garbage\n\r", 15));
         }},
        {"AnInteger", "stored as an integer where a scrambled text belongs",
         [](StoreWriter& w, const std::string& k) { w.integer(k, 987654321); }},
        {"ABoolean", "stored as a boolean",
         [](StoreWriter& w, const std::string& k) { w.boolean(k, true); }},
        {"AReal", "a floating-point value no call writes",
         [](StoreWriter& w, const std::string& k) { w.sql(k, "text", "1e308"); }},
        {"ABlob", "a blob with NUL bytes",
         [](StoreWriter& w, const std::string& k) { w.sql(k, "text", "X'00FF00FF4B00'"); }},
        {"SqlNull", "an SQL NULL",
         [](StoreWriter& w, const std::string& k) { w.sql(k, "text", "NULL"); }},
        {"UnknownType", "a type tag the store never writes",
         [](StoreWriter& w, const std::string& k) { w.sql(k, "float", "'12'"); }},
        {"IntegerTagText", "tagged integer, holding text",
         [](StoreWriter& w, const std::string& k) { w.sql(k, "integer", "'abc'"); }},
    };
    return kinds;
}

// Keys that hold no stage's progress.
const std::vector<std::string>& globalKeys() {
    // Every one of these keys gets the garbage at the same time, among them the stored stage
    // selection from which the second test starts its game. A new saved key without a stage number
    // belongs here to be covered.
    static const std::vector<std::string> keys = {
        "KEY_SELECTED_STAGE",
        "KEY_GAME_TIME_REMAINING",
        "KEY_GAME_PLAY_TIME",
        "KEY_SOUND",
        "KEY_ITEM_HELP_SHOW_TIME",
        "KEY_ITEM_HELP_SHOW_MULTI",
        "KEY_ITEM_HELP_SHOW_HORIZONTAL",
        "KEY_ITEM_HELP_SHOW_VERTICAL",
        "KEY_GAMEMODE",
        "device_id",
        "HOUSE_ADS_LINK",
        "HOUSE_ADS_IMAGE_LINK",
        "HOUSE_ADS_FREQ",
        "HOUSE_ADS_DOWNLOAD_FLAG",
        "HOUSE_ADS_LAST_TIME",
        "DIALOG_ADS_LAST_TIME",
    };
    return keys;
}

// Prefixes to which the stage number is appended, as in "KEY_STAGE_STATUS4". The seeding of stages
// 4 and 80 and the comparison after a run both go through this list, so a new per-stage key added
// here is written and compared.
constexpr std::array<const char*, 4> kStageKeys = {"KEY_STAGE_STATUS", "KEY_STAGE_SCORE",
                                                   "KEY_STAGE_HIGHEST_SCORE", "KEY_GAME_STARS_GOT"};

// Reads a value through the game's own store and decoder, so it shows what the next start of the
// game would see. The key is passed twice, as the entry's name and as its scrambling key. Callers
// checking a status pass -1 as the fallback, which cannot be mistaken for the expected 1 or 2 when
// the entry is missing.
int decoded(const fs::path& file, const std::string& key, int fallback) {
    engine::KeyValueStore store(file.string());
    return UserEncryptionUtil::getIntegerForKey(&store, key.c_str(), key.c_str(), fallback);
}

class StoreRobustnessProcessTest : public RobustnessFixture,
                                   public testing::WithParamInterface<Garbage> {
protected:
    // Stages 1 and 2 cleared, 3 open: real progress around the garbage, which
    // goes into every key without progress, the played stage's scores and
    // stars, and every key of stage 4 (unlocked by a clear of 3) and of 80.
    void writeProgressAndGarbage() {
        StoreWriter w(storeFile());
        // The two stages get different values, 401, 901 and one star against 402, 902 and two
        // stars, so an entry copied from one stage to the other would show as a change.
        for (int stage : {1, 2}) {
            const std::string n = std::to_string(stage);
            w.scrambled("KEY_STAGE_STATUS" + n, 2);
            w.scrambled("KEY_STAGE_SCORE" + n, 400 + stage);
            w.scrambled("KEY_STAGE_HIGHEST_SCORE" + n, 900 + stage);
            w.scrambled("KEY_GAME_STARS_GOT" + n, stage);
        }
        // The status is the one key of stage 3 that stays good, so the map still has a stage to
        // play. The loop further down puts garbage into its other three keys.
        w.scrambled("KEY_STAGE_STATUS3", 1);
        for (const auto& key : globalKeys())
            GetParam().write(w, key);
        for (const char* key :
             {"KEY_STAGE_SCORE3", "KEY_STAGE_HIGHEST_SCORE3", "KEY_GAME_STARS_GOT3"})
            GetParam().write(w, key);
        // Stage 4 lies next to the played one, so clearing stage 3 has to write over a garbage
        // status. Stage 80 lies far from it, and its garbage has to stay untouched.
        for (int stage : {4, 80})
            for (const char* prefix : kStageKeys)
                GetParam().write(w, prefix + std::to_string(stage));
        w.commit();
    }

    // The progress of every stage but the one played and the one a clear
    // unlocks is as it was; those two only moved forward.
    void expectProgressKept(const StoreRows& before, const StoreRows& after, int played,
                            bool cleared) {
        // With stage 3 played, stages 3 and 4 are skipped and the others are compared, also those
        // without entries. For them not even garbage may be tidied up: the rows have to match byte
        // for byte.
        for (int stage = 1; stage <= Util::kStageCount; ++stage) {
            if (stage == played || stage == played + 1)
                continue;
            for (const char* prefix : kStageKeys) {
                const std::string key = prefix + std::to_string(stage);
                const auto was = before.find(key);
                const auto is = after.find(key);
                // The entry must be there both times or missing both times, so a run may neither
                // delete one nor add a default. The assertion leaves the function on a mismatch,
                // which makes reading `is` below valid once `was` is known to exist.
                ASSERT_EQ(was != before.end(), is != after.end()) << key;
                if (was != before.end()) {
                    EXPECT_EQ(was->second, is->second) << key << " changed";
                }
            }
        }
        const std::string n = std::to_string(played);
        // A lost game need not change the status, so these checks apply to a clear only. Here 2
        // stands for a cleared stage and 1 for an open one, as in the seeded progress.
        if (cleared) {
            EXPECT_EQ(decoded(storeFile(), "KEY_STAGE_STATUS" + n, -1), 2);
            // The next stage can be played, whatever its entry held.
            const int next =
                decoded(storeFile(), "KEY_STAGE_STATUS" + std::to_string(played + 1), -1);
            // Both values are accepted because the old entry was garbage: the unlock may have
            // replaced it with 1, or it may already have been read as cleared.
            EXPECT_TRUE(next == 1 || next == 2) << "stage " << played + 1 << " status " << next;
            EXPECT_GE(decoded(storeFile(), "KEY_GAME_STARS_GOT" + n, 0), 1);
        }
    }
};

TEST_P(StoreRobustnessProcessTest, TitleMapAndStageKeepTheOtherStagesProgress) {
    SCOPED_TRACE(GetParam().reason);
    writeProgressAndGarbage();
    // The probe comes after the seeding, because the stage the map opens on depends on the stored
    // values, and before the snapshot, so that nothing it changes is blamed on the run.
    const MapProbe p = probe();
    // Stage 3 is the last one with a good open status, but some kinds of garbage can make stage 4
    // look unlocked, and then the map opens there. Anything else would make the rest of the test
    // meaningless, so it stops here.
    ASSERT_TRUE(p.stage == 3 || p.stage == 4) << p.stage;
    const StoreRows before = storeRows(storeFile());
    const auto events = expectResult(runFlow(p));
    const auto result = resultIn(events);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["stage"], p.stage);
    // The stage comes from the probe, and the store is read again only after the runner has ended.
    expectProgressKept(before, storeRows(storeFile()), p.stage, (*result)["outcome"] == "clear");
}

TEST_P(StoreRobustnessProcessTest, GameStartsOnTheStoredSelection) {
    SCOPED_TRACE(GetParam().reason);
    writeProgressAndGarbage();
    const StoreRows before = storeRows(storeFile());
    // No --stage is given, so the runner has to take the stage from the stored selection, which
    // holds garbage.
    const auto events = expectResult(
        runSandboxed({"--headless", "--start", "game", "--seed", "2", "--epoch", "0", "--autoplay",
                      "--exit-on-result", "--frames", "20000", "--trace", "-"}));
    const auto result = resultIn(events);
    ASSERT_TRUE(result);
    // Which stage comes out depends on the kind of garbage, so the test takes it from the result,
    // asks only that it lies in 1 to kStageCount, and compares the progress around that stage.
    const int stage = (*result)["stage"];
    EXPECT_GE(stage, 1);
    EXPECT_LE(stage, Util::kStageCount);
    expectProgressKept(before, storeRows(storeFile()), stage, (*result)["outcome"] == "clear");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, StoreRobustnessProcessTest, testing::ValuesIn(garbageKinds()),
                         [](const testing::TestParamInfo<Garbage>& info) {
                             // GoogleTest builds the test's name from this text, so a row's name
                             // must be unique in its table and made of letters, digits and
                             // underscores. The same holds for the other tables.
                             return std::string(info.param.name);
                         });

// [database] --------------------------------------------------------------------

struct BrokenFile {
    const char* name;
    const char* reason;
    // Writes the file from the bytes of a good store with progress.
    std::function<void(const fs::path& file, const std::string& good)> make;
    // True when the runner must give the file up, keep it under the new name and begin a fresh
    // store; false when it must go on using the file in place.
    bool movedAside;
};

// Printed by name, not as bytes.
void PrintTo(const BrokenFile& row, std::ostream* out) {
    *out << row.name;
}

// Makes a store large enough to be damaged beyond its first page. The 200-digit scores are there
// for their bulk alone: 40 of them give 8000 bytes of values, and the keys and statuses add to
// that.
std::string goodStoreBytes(const fs::path& scratch) {
    fs::create_directories(scratch);
    const fs::path file = scratch / "good.sqlite";
    StoreWriter w(file);
    for (int stage = 1; stage <= 40; ++stage) {
        w.scrambled("KEY_STAGE_STATUS" + std::to_string(stage), 2);
        w.scrambledText("KEY_STAGE_SCORE" + std::to_string(stage), std::string(200, '5'));
    }
    w.commit();
    return runner_test::readFile(file);
}

class DatabaseRobustnessProcessTest : public RobustnessFixture,
                                      public testing::WithParamInterface<BrokenFile> {};

TEST_P(DatabaseRobustnessProcessTest, BrokenStoreIsKeptAsideAndTheGameStartsFresh) {
    const BrokenFile& row = GetParam();
    SCOPED_TRACE(row.reason);
    const std::string good = goodStoreBytes(m_dir / "input");
    // Guards the rows that damage a part of the file. The scrambling starts at byte 4096, so in a
    // smaller store it would find little or nothing to change and the test would pass without
    // testing.
    ASSERT_GT(good.size(), 8192u);
    row.make(storeFile(), good);
    // A directory in place of the file has no bytes to compare and gives an empty text, and so
    // does the empty file; the checks below depend on this.
    const std::string original =
        fs::is_regular_file(storeFile()) ? runner_test::readFile(storeFile()) : "";

    const auto events = expectResult(
        runSandboxed({"--headless", "--start", "game", "--stage", "1", "--seed", "1", "--epoch",
                      "0", "--autoplay", "--exit-on-result", "--trace", "-"}));
    // The suffix 1 is expected because each test starts with its own data directory, which holds
    // no earlier damaged copy.
    const fs::path aside = data() / "tellumbo.sqlite.corrupt-1";
    EXPECT_EQ(fs::exists(aside), row.movedAside);
    if (row.movedAside) {
        // Two wordings are accepted, as the message may say that the file was kept or that it was
        // moved.
        EXPECT_TRUE(logged(events, "the damaged file kept as") || logged(events, "moved to"));
        // False for the row that put a directory there: the directory is moved as a whole and has
        // no single content to compare.
        if (fs::is_regular_file(aside)) {
            EXPECT_EQ(runner_test::readFile(aside), original) << "the old file is kept as it was";
        }
        // The fresh store took this run's progress.
        EXPECT_EQ(decoded(storeFile(), "KEY_STAGE_STATUS1", -1), 2);
    } else if (!original.empty()) {
        // Reached by the row with the garbage journal, whose store came from goodStoreBytes().
        // Stage 40 is not the one played, so its status 2 can only come from the old file. The
        // empty file is skipped, having no progress to keep.
        EXPECT_EQ(decoded(storeFile(), "KEY_STAGE_STATUS40", -1), 2) << "the progress is kept";
    }
}

// A data directory that cannot be one: the values live in memory for the run.
TEST_F(RobustnessProcessTest, DataDirectoryThatIsAFileStillPlays) {
    // The file lies in input and is written before the run, so it is part of the first listing.
    // Whether the runner changed it is seen from its content at the end.
    const fs::path notADirectory = m_dir / "input" / "file";
    writeFile(notADirectory, "a file");
    const Outcome o = runSandboxed({"--data-dir", notADirectory.string(), "--headless", "--start",
                                    "game", "--stage", "1", "--seed", "1", "--autoplay",
                                    "--exit-on-result", "--trace", "-"});
    const auto events = expectResult(o);
    EXPECT_TRUE(logged(events, "kept in memory only"));
    EXPECT_EQ(runner_test::readFile(notADirectory), "a file");
}

// Defined ahead of the instantiation that reads it: objects of one source file are initialized in
// the order of their definitions, and ValuesIn copies the rows when the program starts.
const std::vector<BrokenFile> kBrokenFiles = {
    {"Garbage", "not a database at all",
     [](const fs::path& f, const std::string&) { writeFile(f, std::string(5000, '\x5a')); }, true},
    {"HalfOfIt", "a good store cut in half",
     [](const fs::path& f, const std::string& good) {
         // The header survives, but it describes a database of the full size, so pages it counts
         // on are missing.
         writeFile(f, good.substr(0, good.size() / 2));
     },
     true},
    {"HeaderOnly", "only the first 100 bytes of a good store",
     [](const fs::path& f, const std::string& good) { writeFile(f, good.substr(0, 100)); }, true},
    {"ScrambledPages", "a good header over scrambled pages",
     [](const fs::path& f, const std::string& good) {
         std::string bytes = good;
         // Changes bytes 4096, 4103, 4110 and so on, and leaves the first 4096 alone, so the file
         // still begins like a proper database. XOR with a value other than zero changes every
         // byte it touches.
         for (std::size_t i = 4096; i < bytes.size(); i += 7)
             bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
         writeFile(f, bytes);
     },
     true},
    {"ForeignDatabase", "a database of another program",
     [](const fs::path& f, const std::string&) {
         // A valid SQLite file, so opening it succeeds; it can be told from the game's store only
         // by its missing kv table.
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE other (a, b); INSERT INTO other VALUES (1, 2)", nullptr,
                      nullptr, nullptr);
         sqlite3_close(db);
     },
     true},
    {"WrongColumns", "a kv table of another shape",
     [](const fs::path& f, const std::string&) {
         // The table has the right name but lacks the type column, so a check for the name alone
         // would take it for the game's store.
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE kv (key, value)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
     },
     true},
    {"ADirectory", "a directory where the file belongs",
     [](const fs::path& f, const std::string&) { fs::create_directories(f / "inside"); }, true},
    {"GarbageJournal", "a good store beside a journal of garbage: kept and used",
     [](const fs::path& f, const std::string& good) {
         writeFile(f, good);
         // SQLite looks for a rollback journal under exactly this name and would replay a valid
         // one into the database. This one has no valid journal header, so it must not cost the
         // store its content.
         writeFile(fs::path(f.string() + "-journal"), std::string(3000, '\x77'));
     },
     false},
    {"EmptyFile", "an empty file is an empty database, used as it is",
     [](const fs::path& f, const std::string&) { writeFile(f, ""); }, false},
};

INSTANTIATE_TEST_SUITE_P(EveryFault, DatabaseRobustnessProcessTest, testing::ValuesIn(kBrokenFiles),
                         [](const testing::TestParamInfo<BrokenFile>& info) {
                             return std::string(info.param.name);
                         });

// [resources] -------------------------------------------------------------------

std::uint32_t crc32Of(const std::string& bytes) {
    // The CRC-32 that PNG chunks use: bits are taken from the low end, the register starts with
    // all bits set, and the result is inverted. A wrong checksum would let a reader reject the
    // header before it looks at the claimed size, which is what the tests are about.
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        // Without the cast a byte above 0x7f would be negative where char is signed, and its sign
        // extension would disturb the upper 24 bits.
        crc ^= static_cast<unsigned char>(c);
        // The inner expression 0u - (crc & 1u) is all ones for a set low bit and zero otherwise,
        // so the polynomial is applied only when a one is shifted out, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends four bytes, the highest first, as PNG wants its numbers: 13 becomes 00 00 00 0d.
void appendBigEndian(std::string& bytes, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>(v >> shift & 0xff);
}

// A PNG signature and a well-formed header claiming `width` × `height`, then
// nothing: readers that trust the header see a picture of that size.
std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    // The chunk type is part of this string because the checksum covers type and data, but not the
    // length in front of them.
    std::string header = "IHDR";
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // Bit depth 8 and colour type 6, which is RGBA, followed by three zeros for compression,
    // filter and interlace method. The length 5 is needed since the zeros would otherwise end the
    // text.
    header += std::string("\x08\x06\0\0\0", 5);
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    // The length counts the data without the type: four bytes each for width and height and the
    // five above. With signature, length, type, data and checksum the whole file has 33 bytes.
    appendBigEndian(bytes, 13);
    bytes += header;
    appendBigEndian(bytes, crc32Of(header));
    return bytes;
}

// Reads a real picture from the source tree. The service table calls this while the program
// starts, the resource table only when its test runs.
std::string examplePng() {
    return runner_test::readFile(fs::path(TELLUMBO_SOURCE_DIR) /
                                 "tools/ad-service/example/house.png");
}

// Puts the frames and the texture name into an otherwise well-formed sheet, so the fault lies only
// in what the caller passes. Nothing is escaped, which lets a caller pass broken markup as well as
// complete entries.
std::string plistWithFrames(const std::string& frames, const std::string& texture = "x.png") {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>textureFileName</key><string>" + texture +
           "</string></dict></dict></plist>";
}

// The rectangle has the form "{{x,y},{width,height}}". Offset, rotation and source size are
// ordinary values, so a failure can be traced to the rectangle.
std::string frameEntry(const std::string& name, const std::string& rect) {
    return "<key>" + name + "</key><dict><key>frame</key><string>" + rect +
           "</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
           "<key>sourceSize</key><string>{80,80}</string></dict>";
}

struct BadResource {
    const char* name;
    const char* reason;
    const char* file; // below hd/
    // A function and not a string, so the texts of 1 MB are built only by the test that needs
    // them.
    std::function<std::string()> bytes;
    // Chooses the language of the run, so a row that damages the texts of one language has to name
    // it or its file may not be read.
    const char* lang = "en";
    // Null means that the run only has to reach its result.
    const char* log = nullptr; // a line the run must write
};

// Printed by name, not as bytes.
void PrintTo(const BadResource& row, std::ostream* out) {
    *out << row.name;
}

const char* kGameSheet = "3.game/objects/tellumbo_game.plist";

class ResourceRobustnessProcessTest : public RobustnessFixture,
                                      public testing::WithParamInterface<BadResource> {};

TEST_P(ResourceRobustnessProcessTest, RunReachesItsResult) {
    const BadResource& row = GetParam();
    SCOPED_TRACE(row.reason);
    const fs::path assets = m_dir / "input" / "assets";
    // Every test works on a copy of its own, so the damaged file touches neither the source tree
    // nor the other tests.
    fs::copy(fs::path(TELLUMBO_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
    // Replaces one file of the copy; the rest of the resources stay good, so whatever goes wrong
    // comes from this row.
    writeFile(assets / "hd" / row.file, row.bytes());
    const MapProbe p = probe();
    // The screenshot goes to the top of the test directory under the one name that runSandboxed()
    // lets pass.
    const auto events = expectResult(runFlow(p, {"--assets", assets.string(), "--lang", row.lang,
                                                 "--screenshot", (m_dir / kScreenshot).string()}));
    if (row.log != nullptr) {
        EXPECT_TRUE(logged(events, row.log)) << row.log;
    }
}

const std::vector<BadResource> kBadResources = {
    {"ImageGarbage", "garbage bytes in place of a picture", "3.game/bg_game.png",
     [] { return std::string(3000, '\x13'); }},
    {"ImageEmpty", "an empty picture file", "3.game/bg_game.png", [] { return std::string(); }},
    {"ImageHeaderOnly", "a PNG header and nothing after it", "3.game/bg_game.png",
     [] { return pngHeaderOnly(640, 960); }},
    {"ImageHugeClaim", "a header claiming a picture too large to decode", "3.game/bg_game.png",
     [] { return pngHeaderOnly(30000, 30000); }},
    {"ImageLargestClaim", "a header claiming the largest size a PNG may", "3.game/bg_game.png",
     [] { return pngHeaderOnly(0x7fffffff, 0x7fffffff); }},
    {"ImageTruncated", "a real picture cut short", "3.game/bg_game.png",
     [] {
         // A third of the file keeps the signature and the header but loses image data, so the
         // decoder gets started and then runs out of input.
         const std::string png = examplePng();
         return png.substr(0, png.size() / 3);
     }},
    {"SheetBadXml", "a sprite sheet that is no XML", kGameSheet,
     [] { return std::string("<plist><dict><key>frames</key><dict><key>"); }},
    {"SheetBinary", "binary bytes as a sprite sheet", kGameSheet,
     [] { return std::string("\0\xff\xfe<\0>", 6); }},
    {"SheetHugeRects", "frames larger than any texture", kGameSheet,
     [] {
         // A float ends near 3.4e38. So 3e38 still fits, but position plus size, 3e38 + 3e38, does
         // not, and 1e39 does not fit even alone. The last frame also brings nan and inf as words.
         return plistWithFrames(frameEntry("jewel_re_01.png", "{{0,0},{1e30,1e30}}") +
                                frameEntry("jewel_u_01.png", "{{3e38,3e38},{3e38,3e38}}") +
                                frameEntry("jewel_o_01.png", "{{nan,inf},{1e39,-1e39}}"));
     }},
    {"SheetNegativeSizes", "negative sizes and positions", kGameSheet,
     [] {
         // One frame has a negative position and size, the other no area at all, which could lead
         // to a division by zero where a texture size is used.
         return plistWithFrames(frameEntry("jewel_re_01.png", "{{-50,-50},{-80,-80}}") +
                                frameEntry("jewel_u_01.png", "{{0,0},{0,0}}"));
     }},
    {"SheetMissingKeys", "frames without their rectangles, keys without values", kGameSheet,
     [] {
         // Three forms of missing data: an empty dictionary, a key directly followed by another
         // key, and a "frame" key without its text.
         return plistWithFrames("<key>jewel_re_01.png</key><dict></dict><key>jewel_u_01.png</key>"
                                "<key>jewel_o_01.png</key><dict><key>frame</key></dict>");
     }},
    {"SheetTextureEscapes", "a texture name climbing out of the resource root", kGameSheet,
     [] {
         // The frame itself is good, so only the texture name can cause the expected log line.
         return plistWithFrames(frameEntry("jewel_re_01.png", "{{0,0},{80,80}}"),
                                "../../../../../../../../etc/passwd");
     },
     "en", "is outside the resources"},
    {"SheetTextureAbsolute", "an absolute texture name", kGameSheet,
     [] {
         return plistWithFrames(frameEntry("jewel_re_01.png", "{{0,0},{80,80}}"), "/etc/passwd");
     },
     "en", "is outside the resources"},
    {"SheetFramesNotADict", "frames given as an array", kGameSheet,
     [] {
         // Well-formed markup of the wrong shape: a reader that expects a dictionary finds an
         // array with one string.
         return std::string("<plist><dict><key>frames</key><array><string>a</string></array>"
                            "</dict></plist>");
     }},
    {"TextsBinary", "binary texts", "Localized_en",
     [] {
         std::string bytes;
         // As 37 is odd, i * 37 runs through all 256 byte values before it repeats, so the 4096
         // bytes hold each value 16 times, among them NUL, quotes and line ends.
         for (int i = 0; i < 4096; ++i)
             bytes += static_cast<char>(i * 37 % 256);
         return bytes;
     }},
    {"TextsNoNewline", "one entry without a line end", "Localized_en",
     [] { return std::string("\"APP_NAME\" = \"Tellumbo\";"); }},
    {"TextsCarriageReturns", "CR line ends only", "Localized_en",
     [] { return std::string("\"APP_NAME\" = \"A\";\r\"SHARE_DESC\" = \"B\";\r\"x\"=\r=\r"); }},
    {"TextsMegabyteLine", "a 1 MB line", "Localized_en",
     [] { return "\"SHARE_DESC\" = \"" + std::string(1 << 20, 'w') + "\";\n"; }},
    {"TextsMegabyteNoEntry", "1 MB with no entry at all, read at every lookup", "Localized_en",
     [] { return std::string(1 << 20, 'q'); }},
    {"TextsJapaneseInvalidUtf8", "invalid UTF-8 in the Japanese texts", "Localized_ja",
     [] { return std::string("\"APP_NAME\" = \"\xe3\x81\";\n\"NOTICE_TEXT\" = \"\xff\xfe\";\n"); },
     "ja"},
    {"SoundNotAudio", "garbage in place of the stage music", "sounds/439-16.mp3",
     [] { return std::string(2000, '\x42'); }},
    {"SoundEmpty", "an empty effect file", "sounds/S232-03.mp3", [] { return std::string(); }},
};

INSTANTIATE_TEST_SUITE_P(EveryFault, ResourceRobustnessProcessTest,
                         testing::ValuesIn(kBadResources),
                         [](const testing::TestParamInfo<BadResource>& info) {
                             return std::string(info.param.name);
                         });

// [settings] --------------------------------------------------------------------

struct BadSettings {
    const char* name;
    const char* reason;
    // A std::string, since one row holds a NUL byte that would end a C string.
    std::string text;
    bool accepted; // runs on; otherwise refused as a bad option
};

// Printed by name, not as bytes.
void PrintTo(const BadSettings& row, std::ostream* out) {
    *out << row.name;
}

class SettingsRobustnessProcessTest : public RobustnessFixture,
                                      public testing::WithParamInterface<BadSettings> {};

TEST_P(SettingsRobustnessProcessTest, RefusedWithAMessageOrPlayedThrough) {
    const BadSettings& row = GetParam();
    SCOPED_TRACE(row.reason);
    const fs::path file = m_dir / "input" / "settings.json";
    writeFile(file, row.text);
    // The refused rows return before probe() is called: the probe works on the data directory, and
    // this branch checks that nothing lies there.
    if (!row.accepted) {
        const Outcome o = runSandboxed({"--headless", "--settings", file.string(), "--trace", "-"});
        // Status 2 is the runner's answer to a bad option, also expected for refused scripts. The
        // message has to name the option, so the user knows which input was meant.
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("--settings"), std::string::npos) << o.err;
        EXPECT_TRUE(filesBelow(data()).empty()) << "nothing is written for a refused run";
        return;
    }
    const MapProbe p = probe();
    // None of the accepted texts gives a usable service address, so no login can be sent, and the
    // log has to say so while the game is played as usual.
    const auto events = expectResult(runFlow(p, {"--settings", file.string()}));
    EXPECT_TRUE(logged(events, "TRIVO login")) << "the login said why it sent nothing";
}

// UnknownKey and DeepNesting use the same unknown member but expect opposite ends: an unknown key
// is ignored only after the whole text has been parsed, and the deep one is refused at that step.
const std::vector<BadSettings> kBadSettings = {
    {"NotJson", "plain text", "service_base_url = http://127.0.0.1", false},
    {"Binary", "binary bytes", std::string("\0\xff{\x01", 4), false},
    {"Empty", "an empty file", "", false},
    {"AnArray", "a JSON array", "[\"service_base_url\", \"http://127.0.0.1\"]", false},
    {"ABoolean", "a member of the wrong type", "{\"service_base_url\": true}", false},
    {"AnObject", "a nested object", "{\"service_base_url\": {\"url\": \"x\"}}", false},
    {"AFraction", "a fraction where a text belongs", "{\"leaderboard_id\": 1.5}", false},
    {"ANull", "null", "{\"service_credential\": null}", false},
    {"NumberForText", "a whole number is taken as its text", "{\"service_base_url\": 12345}", true},
    {"NotHttp", "a service address of another scheme", "{\"service_base_url\": \"file:///etc\"}",
     true},
    {"UserPart", "a service address with a user part",
     "{\"service_base_url\": \"http://a:b@127.0.0.1:1\"}", true},
    {"UnknownKey", "an unknown key is ignored", "{\"noSuchKey\": \"x\"}", true},
    {"DeepNesting", "arrays nested 100000 deep as a member",
     "{\"noSuchKey\": " + std::string(100000, '[') + std::string(100000, ']') + "}", false},
};

INSTANTIATE_TEST_SUITE_P(EveryFault, SettingsRobustnessProcessTest, testing::ValuesIn(kBadSettings),
                         [](const testing::TestParamInfo<BadSettings>& info) {
                             return std::string(info.param.name);
                         });

// [service] ---------------------------------------------------------------------

// The login service on 127.0.0.1: answers the login with `reply` (where
// "${SERVICE}" stands for its own address) and images from `images`; with
// `hang` the login never answers until the service is destroyed.
class FakeService {
public:
    // Takes everything the handlers need and returns only when the server runs. The handlers work
    // on the server's threads, but they only read the reply, images and status, which do not
    // change after construction, so no lock is needed for them.
    FakeService(std::string reply, std::map<std::string, std::string> images, bool hang,
                int status = 200)
        : m_reply(std::move(reply)), m_images(std::move(images)), m_hang(hang), m_status(status) {
        m_server.Post("/trivo/post/post_android.php",
                      [this](const httplib::Request&, httplib::Response& res) { login(res); });
        m_server.Get(R"(/img/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            // The capture is everything after "/img/", so the map's keys are plain names such as
            // "p.png". A name missing from the map is answered with 404, which some rows use on
            // purpose.
            const auto found = m_images.find(req.matches[1]);
            if (found == m_images.end()) {
                res.status = 404;
                return;
            }
            res.set_content(found->second, "image/png");
        });
        // Binding comes before the thread starts, so the port chosen by the system is known to
        // url() and is not written while a handler reads it. Listening blocks, hence the thread of
        // its own.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Waits until the server really runs, so a runner cannot come too early and the destructor
        // has something to stop. A failed bind gives no positive port, and the loop is skipped
        // instead of waiting forever.
        while (m_port > 0 && !m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeService() {
        {
            // The flag is set under the mutex, so a login between testing it and going to sleep
            // cannot miss the wake-up. The order matters: the hanging login is released first,
            // then the server is stopped and its thread joined; otherwise the join could wait for
            // the login's 30 seconds.
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        m_server.stop();
        m_thread.join();
    }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Asked after the runner has ended and before the service is destroyed. True means that the
    // login arrived and is still unanswered, so the runner ended without waiting for it; false
    // means that no login came or that its 30 seconds ran out.
    [[nodiscard]] bool stillHanging() {
        const std::lock_guard lock(m_mutex);
        return m_hanging;
    }

private:
    void login(httplib::Response& res) {
        if (m_hang) {
            // The wait gives up the mutex while it sleeps, so stillHanging() and the destructor
            // can take it in the meantime.
            std::unique_lock lock(m_mutex);
            m_hanging = true;
            // Bounded, so that a runner that never lets go cannot keep the
            // test process alive forever.
            m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
            m_hanging = false;
            return;
        }
        // A copy, because the placeholders are replaced in it and a later login needs them again.
        std::string body = m_reply;
        // Searches again from the start after each replacement and ends because url() holds no
        // placeholder itself. The 10 is the length of "${SERVICE}".
        for (std::size_t at; (at = body.find("${SERVICE}")) != std::string::npos;)
            body.replace(at, 10, url());
        res.status = m_status;
        res.set_content(body, "application/json");
    }

    httplib::Server m_server;
    std::thread m_thread;
    std::string m_reply;
    std::map<std::string, std::string> m_images;
    bool m_hang;
    int m_status;
    int m_port = 0;
    // Guards m_released and m_hanging, the two values shared between the test's thread and a
    // waiting login.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Set once, by the destructor; the condition that ends the login's wait.
    bool m_released = false;
    // True while a login waits for its release.
    bool m_hanging = false;
};

// A port on 127.0.0.1 that nothing listens on.
int refusingPort() {
    // The zeroed address asks for port 0, so the system picks a free port. The socket is bound but
    // never listens, and it is closed before the number is returned, so a connection to the port
    // is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Goes in as the size of the buffer and comes out as the size of the address, so it has to be
    // set before the call.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The smallest reply that makes the runner fetch a house image. The address is inserted as it is
// and may begin with "${SERVICE}", which the fake service replaces when it answers.
std::string houseReply(const std::string& image) {
    return R"({"USERID": 7, "HOUSEAD": {"URL_SCHEME": "robust-house", "LINK_URL": "example.invalid/h",
              "IMG_URL": ")" +
           image + R"(", "FREQUENCY": 60}})";
}

// The end a row expects for the login itself. Replied asks only for a completed request, whatever
// its ok flag, as the body may be useless; Failed asks for a completed request with ok false;
// Hangs asks that none completed.
enum class Reach { Replied, Failed, Hangs };

// A reply or image large on purpose names its bulk: 12 MB of text that its
// test puts in when it runs, so that the other tests of this program do not
// build it when the program starts.
constexpr const char* kBulk = "${BULK}";

// Replaces the first placeholder with 12 << 20, or 12582912, letters and returns other texts
// unchanged, so it can be applied to every reply and image.
std::string withBulk(std::string text) {
    if (const auto at = text.find(kBulk); at != std::string::npos)
        text.replace(at, std::string_view(kBulk).size(), std::string(12u << 20, 'a'));
    return text;
}

struct BadService {
    const char* name;
    const char* reason;
    std::string reply;
    std::map<std::string, std::string> images;
    // Rows that stop after the images rely on the defaults from here on: an answered login with
    // status 200, no stored house image and no icon files.
    Reach reach = Reach::Replied;
    bool houseImage = false; // a houseads.png is expected
    int status = 200;
    // When false, no service is started and the runner gets the address of a refusing port.
    bool listening = true;
    std::set<std::string> icons = {}; // the icon files expected
};

// Printed by name, not as bytes.
void PrintTo(const BadService& row, std::ostream* out) {
    *out << row.name;
}

class ServiceRobustnessProcessTest : public RobustnessFixture,
                                     public testing::WithParamInterface<BadService> {};

TEST_P(ServiceRobustnessProcessTest, RunGoesOnToItsResult) {
    const BadService& row = GetParam();
    SCOPED_TRACE(row.reason);
    const MapProbe p = probe();
    // Optional because some rows start no service, and filled with emplace because its mutex and
    // thread keep it from being copied. It lives until the test ends, so a hanging login can be
    // examined after the run.
    std::optional<FakeService> service;
    std::string url = "http://127.0.0.1:" + std::to_string(refusingPort());
    if (row.listening) {
        std::map<std::string, std::string> images;
        for (const auto& [name, bytes] : row.images)
            images[name] = withBulk(bytes);
        service.emplace(withBulk(row.reply), images, row.reach == Reach::Hangs, row.status);
        url = service->url();
    }
    // The title waits long in frames (headless frames take microseconds) for
    // the transfers; a house ad that comes up is closed before the start. Its
    // hour may be over by the close (game time runs with the frames), and
    // then it comes straight back: the second close takes it away for good,
    // or lands on the bare title. The start button lies under the ad.
    constexpr std::uint64_t kWait = 300000;
    std::vector<std::string> extra = {"--service", url};
    // A lambda called at once, so the outcome comes from one of two scripts. Without a stored
    // image no house ad can cover the title, and the plain flow is enough.
    Outcome o = [&] {
        if (!row.houseImage)
            return runFlow(p, extra, kWait);
        std::ostringstream script;
        // With kWait at 300000 the closing taps fall on frames 299900 and 300010, then the start
        // on 300030 and the stage marker on 300100. The last two match runFlow(), which knows
        // nothing of the ad.
        script << kWait - 100 << " tap 585 685\n"
               << kWait + 10 << " tap 585 685\n"
               << kWait + 30 << " tap " << p.start.x << ' ' << p.start.y << '\n'
               << kWait + 100 << " tap " << p.marker.x << ' ' << p.marker.y << '\n';
        return runSandboxed({"--headless", "--start", "title", "--seed", "1", "--epoch", "100000",
                             "--autoplay", "--exit-on-result", "--trace", "-", "--script", "-",
                             "--frames", std::to_string(kWait + 8000), "--service", url},
                            script.str());
    }();
    if (service && row.reach == Reach::Hangs) {
        // Must be checked before the service goes out of scope, as its destructor releases the
        // login.
        EXPECT_TRUE(service->stillHanging()) << "the runner waited for the hanging login";
    }
    const auto events = expectResult(o);
    // Has three states: no finished login, one that failed and one that succeeded. A plain bool
    // could not tell a login that never ended from a failed one.
    std::optional<bool> loginOk;
    for (const auto& e : events)
        if (e["event"] == "http-done" && e["tag"] == "TRIVO")
            loginOk = e["ok"].get<bool>();
    if (row.reach == Reach::Hangs)
        EXPECT_FALSE(loginOk) << "the hanging login completed";
    else if (row.reach == Reach::Failed)
        EXPECT_EQ(loginOk, std::optional<bool>(false));
    else
        EXPECT_TRUE(loginOk.has_value()) << "the reply never arrived in the frames given";
    // Compared in both directions: a bad image must leave no file, and the good one must leave
    // one, which shows that the other rows do not pass merely because nothing is ever stored.
    EXPECT_EQ(fs::exists(data() / "houseads.png"), row.houseImage);
    // Compared as a whole set, so a file too many fails just like a missing one.
    std::set<std::string> icons;
    for (const auto& file : filesBelow(data()))
        if (file.rfind("iconads", 0) == 0)
            icons.insert(file);
    EXPECT_EQ(icons, row.icons) << "icon files only for decodable images";
    for (const auto& file : filesBelow(data()))
        EXPECT_EQ(file.find(".download"), std::string::npos) << file;
}

// The icon files count from 0 while the reply counts from 1, so the one good picture, under
// IMG2_URL, is expected as "iconads1.png". The row GoodImage is the counterpart to the broken
// house images.
const std::vector<BadService> kBadServices = {
    {"Refuses", "nothing listens on the port", "", {}, Reach::Failed, false, 200, false},
    {"Hangs", "the login never answers", "", {}, Reach::Hangs},
    {"ServerError", "status 500 with a body", "{\"USERID\": 1}", {}, Reach::Failed, false, 500},
    {"NotJson", "a reply that is no JSON", "<html>oops</html>", {}},
    {"EmptyBody", "an empty reply", "", {}},
    {"AnArray", "a JSON array", "[1, 2, {\"USERID\": 3}]", {}},
    {"AString", "a JSON text", "\"USERID\"", {}},
    {"WrongTypes",
     "every member of the wrong type",
     R"({"USERID": "abc", "HOUSEAD": [1], "HOUSEAD2": {"URL_SCHEME": 5, "LINK_URL": {}, "IMG_URL": 1},
         "HOUSEAD3": {"URL_SCHEME": "s", "LINK_URL": "l", "IMG_URL": "${SERVICE}/img/p.png", "FREQUENCY": {}},
         "ICONAD": {"IMG1_URL": 5, "IMG2_URL": "${SERVICE}/img/p.png", "URL_SCHEME2": [], "IMG3_URL": ""},
         "DIALOGAD": {"URL_SCHEME": "d", "TEXT": null, "LINK_URL": "x", "FREQUENCY": 1},
         "AD": {"ADMOB": {"PUBLISHERID": 5, "RATIO": 1}, "NEND": "x", "WINGIT": {"ID": "w", "RATIO": []}}})",
     {{"p.png", examplePng()}}},
    {"HugeNumbers",
     "numbers past every range",
     R"({"USERID": 1e300, "HOUSEAD": {"URL_SCHEME": "s", "LINK_URL": "l", "IMG_URL": "${SERVICE}/img/no.png",
         "FREQUENCY": -99999999999999999999},
         "DIALOGAD": {"URL_SCHEME": "d", "TEXT": "t", "LINK_URL": "x", "FREQUENCY": 18446744073709551615},
         "AD": {"ADMOB": {"PUBLISHERID": "p", "RATIO": 1e308}, "NEND": {"APIKEY": "k", "SPOTID": "1", "RATIO": -5}}})",
     {}},
    {"ImageNotAnImage",
     "the house image is text",
     houseReply("${SERVICE}/img/bad.png"),
     {{"bad.png", "this is not a picture"}}},
    {"ImageHeaderOnly",
     "the house image claims a size and has no pixels",
     houseReply("${SERVICE}/img/head.png"),
     {{"head.png", pngHeaderOnly(100, 100)}}},
    {"ImageBomb",
     "the house image claims billions of pixels",
     houseReply("${SERVICE}/img/bomb.png"),
     {{"bomb.png", pngHeaderOnly(100000, 100000)}}},
    {"ImageTruncated",
     "the house image cut short",
     houseReply("${SERVICE}/img/cut.png"),
     {{"cut.png", examplePng().substr(0, 600)}}},
    {"ImageHuge",
     "a 12 MB house image",
     houseReply("${SERVICE}/img/huge.png"),
     {{"huge.png", examplePng() + kBulk}}},
    {"ImageNotHttp", "an image address of another scheme", houseReply("file:///etc/passwd"), {}},
    {"ImageEscapes",
     "an image address climbing paths",
     houseReply("${SERVICE}/img/../../../../houseads.png"),
     {{"../../../../houseads.png", "x"}}},
    {"HugeReply",
     "a 12 MB reply",
     "{\"USERID\": \"" + std::string(kBulk) + "\"}",
     {},
     Reach::Failed},
    {"DeepNesting",
     "arrays nested 100000 deep",
     std::string(100000, '[') + std::string(100000, ']'),
     {}},
    {"DeepObject",
     "objects nested 100000 deep",
     [] {
         std::string text;
         // Each step adds 11 characters, so the text grows to about 1.1 MB. With the 1 and the
         // closing braces it is valid JSON, and only its depth is unusual.
         for (int i = 0; i < 100000; ++i)
             text += "{\"HOUSEAD\":";
         return text + "1" + std::string(100000, '}');
     }(),
     {}},
    {"IconImages",
     "one icon image is garbage, the other a picture",
     R"({"ICONAD": {"IMG1_URL": "${SERVICE}/img/bad.png", "URL_SCHEME1": "a", "LINK1_URL": "l",
                    "IMG2_URL": "${SERVICE}/img/good.png", "URL_SCHEME2": "b", "LINK2_URL": "l",
                    "IMG3_URL": "${SERVICE}/img/missing.png", "URL_SCHEME3": "c", "LINK3_URL": "l"}})",
     {{"bad.png", "<html>no</html>"}, {"good.png", examplePng()}},
     Reach::Replied,
     false,
     200,
     true,
     {"iconads1.png"}},
    {"GoodImage",
     "a decodable house image is stored",
     houseReply("${SERVICE}/img/good.png"),
     {{"good.png", examplePng()}},
     Reach::Replied,
     true},
};

INSTANTIATE_TEST_SUITE_P(EveryFault, ServiceRobustnessProcessTest, testing::ValuesIn(kBadServices),
                         [](const testing::TestParamInfo<BadService>& info) {
                             return std::string(info.param.name);
                         });

// A house image left by an older run that is no image, with the saved flags
// saying it is the one the service names: never shown, play goes on.
TEST_F(RobustnessProcessTest, StaleHouseImageThatIsNoImageIsNotShown) {
    const MapProbe p = probe();
    // The service has to exist before the store is seeded, because the saved image address must
    // contain its port to match the reply. It serves no picture either, so fetching the image
    // again could not repair the file.
    FakeService service(houseReply("${SERVICE}/img/h.png"), {{"h.png", "not a picture"}}, false);
    writeFile(data() / "houseads.png", "garbage left behind");
    // Written after the probe, so the saved flags and the stale file first meet in the run under
    // test.
    testsupport::StoreSeed::writeFile(storeFile().string(),
                                      {{"HOUSE_ADS_LINK", "example.invalid/h"},
                                       {"HOUSE_ADS_IMAGE_LINK", service.url() + "/img/h.png"},
                                       {"HOUSE_ADS_DOWNLOAD_FLAG", true}});
    // The long wait gives the login time to be answered while the title is still shown.
    const auto events = expectResult(runFlow(p, {"--service", service.url()}, 300000));
    EXPECT_TRUE(logged(events, "is not an image; not shown"));
}

// [script] ----------------------------------------------------------------------

struct OddScript {
    const char* name;
    const char* reason;
    // A std::string built with an explicit length where the script holds NUL bytes.
    std::string text;
    int status;            // 0 runs, 2 refused
    // Null for the accepted rows and read only for the refused ones, so every row with status 2
    // has to set it.
    const char* message{}; // part of the refusal
};

// Printed by name, not as bytes.
void PrintTo(const OddScript& row, std::ostream* out) {
    *out << row.name;
}

class ScriptRobustnessProcessTest : public RobustnessFixture,
                                    public testing::WithParamInterface<OddScript> {};

TEST_P(ScriptRobustnessProcessTest, RunsOrIsRefusedByLine) {
    const OddScript& row = GetParam();
    SCOPED_TRACE(row.reason);
    // Unlike the other tests this one does not call expectResult(): 1500 frames may be too few for
    // a result, and a script may disturb the play. An accepted script only has to lead to a normal
    // end.
    const Outcome o = runSandboxed({"--headless", "--start", "game", "--stage", "1", "--seed", "1",
                                    "--epoch", "0", "--frames", "1500", "--autoplay",
                                    "--exit-on-result", "--trace", "-", "--script", "-"},
                                   row.text);
    EXPECT_EQ(o.status, row.status) << withoutBadBytes(o.err.substr(0, 2000));
    if (row.status == 0) {
        const auto events = testsupport::TraceRecorder::parseLines(o.out);
        // An assertion, as back() on an empty vector below would be undefined.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()["event"], "end");
    } else {
        EXPECT_NE(o.err.find(row.message), std::string::npos) << withoutBadBytes(o.err);
    }
}

std::string boardTouches() {
    // Touches all over the board while the built-in player plays, some
    // finger ids never put down, others never lifted.
    std::ostringstream s;
    // Gives 200 commands on frames 5, 12, 19 and so on up to 1398, which all fall within the
    // test's 1500 frames.
    for (int frame = 5; frame < 1400; frame += 7) {
        // Frame, column, row, finger and action all derive from the frame number, so the script is
        // the same each time. Frame 5 gives column 5, row 0 and finger 5, written as "5 move 5 440
        // 137"; frame 12 gives "12 up 2 360 218".
        const int i = frame % 8, j = frame / 8 % 8, id = frame % 10;
        // Columns lie 80 apart and rows 81, so the points run from 40 to 600 across and from 137
        // to 704 down.
        const float x = 40 + 80 * i, y = 137 + 81 * j;
        s << frame
          << (frame % 3 == 0   ? " up "
              : frame % 3 == 1 ? " down "
                               : " move ")
          << id << ' ' << x << ' ' << y << '\n';
    }
    return s.str();
}

// Several rows stand on two sides of a limit. A frame of 9223372036854775807 fits 64 bits and is
// merely not reached, while the 20-digit one is refused; a coordinate of 3e38 fits a float, while
// 1e39 does not. The explicit lengths 16 and 14 carry the scripts past their NUL bytes.
const std::vector<OddScript> kOddScripts = {
    {"NulInCommand", "a NUL byte inside a command", std::string("10 tap\0 100 100\n", 16), 2,
     "script line 1"},
    {"NulInComment", "a NUL byte after the comment sign", std::string("# a\0b\n20 dump\n", 14), 0},
    {"NulLine", "a line of NUL bytes", std::string(64, '\0') + "\n", 2, "script line 1"},
    {"LongBlankLine", "a 1 MB line of blanks before a command",
     std::string(1 << 20, ' ') + "10 dump\n", 0},
    {"LongWord", "a 1 MB word", "1 " + std::string(1 << 20, 'x') + "\n", 2, "script line 1"},
    {"LongComment", "a 1 MB comment", "# " + std::string(1 << 20, 'c') + "\n30 back\n", 0},
    {"HugeFrame", "a frame past the run's end", "9223372036854775807 tap 100 100\n", 0},
    {"FrameOverflow", "a frame past every integer", "99999999999999999999 dump\n", 2,
     "script line 1"},
    {"NegativeFrame", "a negative frame", "-5 dump\n", 2, "script line 1"},
    {"NegativeCoordinates", "touches far off the screen",
     "10 tap -5000 -5000\n20 swipe -1 -1 -100000 -3e38\n30 down 1 -0 -0\n31 up 1 -1e30 5\n", 0},
    {"HugeCoordinates", "the largest finite coordinates", "10 swipe 3e38 3e38 -3e38 -3e38\n", 0},
    {"InfiniteCoordinate", "a coordinate past float", "10 tap 1e39 5\n", 2, "script line 1"},
    {"NanCoordinate", "not a number", "10 tap nan 5\n", 2, "script line 1"},
    {"UpWithoutDown", "fingers lifted and moved that never touched",
     "10 up 3 100 100\n11 move 4 300 300\n12 up 9 0 0\n13 move 0 1 1\n", 0},
    {"DownWithoutUp", "every finger down and never lifted",
     "10 down 0 100 100\n10 down 1 200 200\n10 down 2 300 300\n11 down 3 1 1\n12 down 4 2 2\n"
     "12 down 5 3 3\n12 down 6 4 4\n12 down 7 5 5\n12 down 8 6 6\n12 down 9 7 7\n",
     0},
    {"DownTwice", "the same finger down twice, then lifted elsewhere",
     "10 down 1 100 300\n11 down 1 300 300\n12 up 1 -50 9000\n", 0},
    {"TouchesDuringPlay", "touches all over a board being played", boardTouches(), 0},
    {"BackgroundNoForeground", "sent to the background and left there",
     "10 background\n11 background\n20 back\n", 0},
    {"ForegroundNoBackground", "brought to the foreground twice", "5 foreground\n6 foreground\n",
     0},
    {"BackSpam", "the Back key every frame",
     [] {
         std::string s;
         // One command for each of the first 300 frames, so Back also arrives while the effect of
         // an earlier one may still be going on.
         for (int f = 0; f < 300; ++f)
             s += std::to_string(f) + " back\n";
         return s;
     }(),
     0},
    {"UnsortedFrames", "commands out of frame order", "50 dump\n10 dump\n30 tap 100 100\n", 0},
    {"CrLineEnds", "CR LF line ends", "10 dump\r\n20 dump\r\n", 0},
    {"BadFinger", "a finger id out of range", "10 down 10 1 1\n", 2, "script line 1"},
};

INSTANTIATE_TEST_SUITE_P(EveryFault, ScriptRobustnessProcessTest, testing::ValuesIn(kOddScripts),
                         [](const testing::TestParamInfo<OddScript>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
