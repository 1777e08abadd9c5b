#include "engine/KeyValueFile.hpp"

#include <cctype>
#include <climits>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>

namespace engine {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, type TEXT NOT NULL, value)";
constexpr const char* kSelect = "SELECT type, value FROM kv WHERE key = ?1";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO kv (key, type, value) VALUES (?1, ?2, ?3)";
// Salvage reads rows in rowid order from a start, and single rows by the
// rowids the key index names.
constexpr const char* kScanFrom =
    "SELECT rowid, key, type, value FROM kv WHERE rowid > ?1 ORDER BY rowid";
constexpr const char* kRowById = "SELECT rowid, key, type, value FROM kv WHERE rowid = ?1";
constexpr const char* kIndexedRowids =
    "SELECT rowid FROM kv INDEXED BY sqlite_autoindex_kv_1 ORDER BY key";
// A bound on the work salvage does on a file damaged in many places.
constexpr int kMaxScanRestarts = 10000;

using Row = KeyValueFile::Row;
using Value = KeyValueFile::Value;

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement prepare(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return Statement(statement);
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    if (text == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// An integer column is kept as one; anything else as its bytes (a real
// number as SQLite writes it, no value as an empty text).
Value columnValue(sqlite3_stmt* statement, int typeColumn, int valueColumn) {
    Value value;
    value.type = columnText(statement, typeColumn);
    if (sqlite3_column_type(statement, valueColumn) == SQLITE_INTEGER) {
        value.integer = sqlite3_column_int64(statement, valueColumn);
        value.text = std::to_string(value.integer);
        value.storedAsInteger = true;
    } else if (const void* bytes = sqlite3_column_blob(statement, valueColumn); bytes != nullptr) {
        value.text.assign(static_cast<const char*>(bytes),
                          static_cast<std::size_t>(sqlite3_column_bytes(statement, valueColumn)));
    }
    return value;
}

// "file:" and the path with every byte but the plainest ones escaped.
std::string immutableUri(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/' || c == '.' || c == '-' || c == '_') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri + "?immutable=1";
}

// [salvage] -------------------------------------------------------------------
// Rows by rowid; columns rowid, key, type, value. A row without a key is
// no row of ours.
using RowsById = std::map<long long, Row>;

void addRow(sqlite3_stmt* statement, RowsById& rows) {
    if (sqlite3_column_type(statement, 1) == SQLITE_NULL) {
        return;
    }
    rows[sqlite3_column_int64(statement, 0)] =
        Row{columnText(statement, 1), columnValue(statement, 2, 3)};
}

// Reads rows after `after` until the end (true) or an unreadable page
// (false); `after` moves on to the last rowid read.
bool readRun(sqlite3_stmt* scan, long long& after, RowsById& rows) {
    sqlite3_reset(scan);
    sqlite3_bind_int64(scan, 1, after);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(scan)) == SQLITE_ROW) {
        after = sqlite3_column_int64(scan, 0);
        addRow(scan, rows);
    }
    sqlite3_reset(scan);
    return rc == SQLITE_DONE;
}

bool readsAfter(sqlite3_stmt* scan, long long after) {
    sqlite3_reset(scan);
    sqlite3_bind_int64(scan, 1, after);
    const int rc = sqlite3_step(scan);
    sqlite3_reset(scan);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// The nearest start past an unreadable stretch that begins after `after`:
// steps that double until a start reads, then halving back towards the
// damage, so that the rows just past it are kept.
std::optional<long long> nextReadableStart(sqlite3_stmt* scan, long long after) {
    long long bad = after;
    for (int k = 0; k < 63; ++k) {
        const long long step = 1LL << k;
        if (after > LLONG_MAX - step) {
            return std::nullopt;
        }
        long long good = after + step;
        if (!readsAfter(scan, good)) {
            bad = good;
            continue;
        }
        while (good - bad > 1) {
            const long long middle = bad + (good - bad) / 2;
            (readsAfter(scan, middle) ? good : bad) = middle;
        }
        return good;
    }
    return std::nullopt;
}

// Rowids as SQLite gives them start at 1, so a scan from 0 sees them all.
void scanTable(sqlite3* db, RowsById& rows) {
    int rc = SQLITE_OK;
    const Statement scan = prepare(db, kScanFrom, rc);
    if (!scan) {
        return;
    }
    long long after = 0;
    for (int restart = 0; restart < kMaxScanRestarts; ++restart) {
        if (readRun(scan.get(), after, rows)) {
            return;
        }
        const std::optional<long long> next = nextReadableStart(scan.get(), after);
        if (!next) {
            return;
        }
        after = *next;
    }
}

// The key index names every row's rowid: rows the scan could not reach
// (or that lie outside its range) are looked up one by one.
void readIndexedRows(sqlite3* db, RowsById& rows) {
    int rc = SQLITE_OK;
    const Statement rowids = prepare(db, kIndexedRowids, rc);
    const Statement byId = prepare(db, kRowById, rc);
    if (!rowids || !byId) {
        return;
    }
    std::vector<long long> missing;
    while (sqlite3_step(rowids.get()) == SQLITE_ROW) {
        const long long rowid = sqlite3_column_int64(rowids.get(), 0);
        if (rows.count(rowid) == 0) {
            missing.push_back(rowid);
        }
    }
    for (const long long rowid : missing) {
        sqlite3_reset(byId.get());
        sqlite3_bind_int64(byId.get(), 1, rowid);
        if (sqlite3_step(byId.get()) == SQLITE_ROW) {
            addRow(byId.get(), rows);
        }
    }
}

// A replaced value gets a new rowid, so of two rows of a key the later wins.
std::vector<Row> newestPerKey(RowsById& rows) {
    std::unordered_map<std::string, long long> newest;
    for (const auto& [rowid, row] : rows) {
        newest[row.key] = rowid;
    }
    std::vector<Row> result;
    for (auto& [rowid, row] : rows) {
        if (newest[row.key] == rowid) {
            result.push_back(std::move(row));
        }
    }
    return result;
}

} // namespace

KeyValueFile::~KeyValueFile() {
    close();
}

KeyValueFile::Outcome KeyValueFile::failure(int code) const {
    const int primary = code & 0xff;
    Status status = Status::Failed;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        status = Status::Busy;
    } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        status = Status::Corrupt;
    }
    return {status, m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(code)};
}

bool KeyValueFile::exec(const char* sql) {
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

KeyValueFile::Outcome KeyValueFile::open(const std::string& path, Mode mode, int busyWaitMs) {
    close();
    // Not SQLITE_OPEN_NOFOLLOW: it refuses a link anywhere in the path, and
    // data directories are often reached through one (/data/user/0 on
    // Android). The store itself checks that its own entries are no links.
    int flags = 0;
    switch (mode) {
    case Mode::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::Immutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        break;
    }
    const std::string name = mode == Mode::Immutable ? immutableUri(path) : path;
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Outcome outcome = failure(rc);
        close();
        return outcome;
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Before any statement: preparing one reads the schema, which waits for
    // a lock just as stepping does.
    setBusyWait(busyWaitMs);
    return {};
}

void KeyValueFile::close() {
    sqlite3_finalize(m_select);
    sqlite3_finalize(m_upsert);
    m_select = nullptr;
    m_upsert = nullptr;
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void KeyValueFile::setBusyWait(int milliseconds) {
    if (m_db != nullptr) {
        sqlite3_busy_timeout(m_db, milliseconds);
    }
}

KeyValueFile::Outcome KeyValueFile::check() {
    int rc = SQLITE_OK;
    const Statement check = prepare(m_db, "PRAGMA quick_check", rc);
    if (!check) {
        return failure(rc);
    }
    rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW) {
        return failure(rc);
    }
    const std::string result = columnText(check.get(), 0);
    if (result != "ok") {
        return {Status::Corrupt, "integrity check: " + result};
    }
    return checkSchema();
}

KeyValueFile::Outcome KeyValueFile::checkSchema() {
    int rc = SQLITE_OK;
    const Statement tables =
        prepare(m_db, "SELECT name FROM sqlite_master WHERE type = 'table'", rc);
    if (!tables) {
        return failure(rc);
    }
    int count = 0;
    bool hasKv = false;
    while ((rc = sqlite3_step(tables.get())) == SQLITE_ROW) {
        ++count;
        hasKv = hasKv || columnText(tables.get(), 0) == "kv";
    }
    if (rc != SQLITE_DONE) {
        return failure(rc);
    }
    if (count == 0) {
        return {};
    }
    if (!hasKv) {
        return {Status::Corrupt, "unexpected schema: no kv table"};
    }
    return checkColumns();
}

KeyValueFile::Outcome KeyValueFile::checkColumns() {
    int rc = SQLITE_OK;
    const Statement info = prepare(m_db, "PRAGMA table_info(kv)", rc);
    if (!info) {
        return failure(rc);
    }
    std::vector<std::string> columns;
    bool keyIsPrimary = false;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        columns.push_back(columnText(info.get(), 1));
        keyIsPrimary =
            keyIsPrimary || (columns.back() == "key" && sqlite3_column_int(info.get(), 5) == 1);
    }
    if (rc != SQLITE_DONE) {
        return failure(rc);
    }
    if (columns != std::vector<std::string>{"key", "type", "value"} || !keyIsPrimary) {
        return {Status::Corrupt, "unexpected schema: kv columns differ"};
    }
    return {};
}

// Write-ahead logging with synchronous=FULL syncs the log once per commit,
// and a commit is durable once it returns. Measured per flushed write on
// ext4: about 1 sync and 0.2 ms, against 5 syncs and 1.1 ms for the rollback
// journal with synchronous=EXTRA. With the rollback journal and FULL (the
// default) the journal's deletion, which is the commit, is not followed by
// a sync of the directory: a power cut can bring the journal back and roll
// the last commit back. A file that cannot switch (a read-only one, or one
// another process has open in the other mode) keeps its journal, with EXTRA.
void KeyValueFile::useJournal() {
    int rc = SQLITE_OK;
    const Statement mode = prepare(m_db, "PRAGMA journal_mode=WAL", rc);
    const bool wal =
        mode && sqlite3_step(mode.get()) == SQLITE_ROW && columnText(mode.get(), 0) == "wal";
    exec(wal ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=EXTRA");
}

KeyValueFile::Outcome KeyValueFile::setUp() {
    useJournal();
    return makeTable();
}

KeyValueFile::Outcome KeyValueFile::makeTable() {
    if (m_select != nullptr && m_upsert != nullptr) {
        return {};
    }
    int rc = sqlite3_exec(m_db, kCreateTable, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return failure(rc);
    }
    rc = sqlite3_prepare_v2(m_db, kSelect, -1, &m_select, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(m_db, kUpsert, -1, &m_upsert, nullptr);
    }
    if (rc != SQLITE_OK) {
        Outcome outcome = failure(rc);
        sqlite3_finalize(m_select);
        sqlite3_finalize(m_upsert);
        m_select = nullptr;
        m_upsert = nullptr;
        return outcome;
    }
    return {};
}

KeyValueFile::Outcome KeyValueFile::read(const std::string& key, std::optional<Value>& value) {
    value.reset();
    if (m_select == nullptr) {
        return {}; // no table yet: nothing was ever stored
    }
    sqlite3_reset(m_select);
    sqlite3_bind_text(m_select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(m_select);
    Outcome outcome;
    if (rc == SQLITE_ROW) {
        value = columnValue(m_select, 0, 1);
    } else if (rc != SQLITE_DONE) {
        outcome = failure(rc);
    }
    sqlite3_reset(m_select);
    sqlite3_clear_bindings(m_select);
    return outcome;
}

KeyValueFile::Outcome KeyValueFile::commit(const std::vector<Row>& rows) {
    if (m_db == nullptr) {
        return {Status::Failed, "not open"};
    }
    if (Outcome made = makeTable(); !made.ok()) {
        return made;
    }
    Outcome outcome;
    if (const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        rc != SQLITE_OK) {
        return failure(rc);
    }
    for (const Row& row : rows) {
        sqlite3_reset(m_upsert);
        const std::string& key = row.key;
        sqlite3_bind_text(m_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_upsert, 2, row.value.type.data(),
                          static_cast<int>(row.value.type.size()), SQLITE_TRANSIENT);
        if (row.value.storedAsInteger) {
            sqlite3_bind_int64(m_upsert, 3, row.value.integer);
        } else {
            sqlite3_bind_text(m_upsert, 3, row.value.text.data(),
                              static_cast<int>(row.value.text.size()), SQLITE_TRANSIENT);
        }
        const int rc = sqlite3_step(m_upsert);
        if (rc != SQLITE_DONE) {
            outcome = failure(rc);
        }
        sqlite3_reset(m_upsert);
        sqlite3_clear_bindings(m_upsert);
        if (!outcome.ok()) {
            break;
        }
    }
    if (outcome.ok()) {
        if (const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
            rc != SQLITE_OK) {
            outcome = failure(rc);
        }
    }
    // A failed commit may leave the transaction open (a reader in the way);
    // it is never carried over: the rows are written again, whole, later.
    if (!outcome.ok() && sqlite3_get_autocommit(m_db) == 0) {
        exec("ROLLBACK");
    }
    return outcome;
}

std::vector<Row> KeyValueFile::salvage() const {
    if (m_db == nullptr) {
        return {};
    }
    // A file cut short reads only if SQLite believes its size rather than
    // the page count in its header; this connection writes nothing.
    sqlite3_exec(m_db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    RowsById rows;
    scanTable(m_db, rows);
    readIndexedRows(m_db, rows);
    return newestPerKey(rows);
}

} // namespace engine
