#include "engine/KeyValueFile.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <unordered_map>

namespace engine {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, type TEXT NOT NULL, value)";
// The schema that statement leaves, as sqlite_master lists it: the table as
// SQLite keeps its text, and the index of its primary key, which has none.
constexpr const char* kTableSql =
    "CREATE TABLE kv (key TEXT PRIMARY KEY, type TEXT NOT NULL, value)";
constexpr const char* kKeyIndex = "sqlite_autoindex_kv_1";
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
        Row{columnText(statement, 1), columnValue(statement, 2, 3), nullptr, std::nullopt};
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
// False when the table cannot be scanned by rowid at all.
bool scanTable(sqlite3* db, RowsById& rows) {
    int rc = SQLITE_OK;
    const Statement scan = prepare(db, kScanFrom, rc);
    if (!scan) {
        return false;
    }
    long long after = 0;
    for (int restart = 0; restart < kMaxScanRestarts; ++restart) {
        if (readRun(scan.get(), after, rows)) {
            return true;
        }
        const std::optional<long long> next = nextReadableStart(scan.get(), after);
        if (!next) {
            return true;
        }
        after = *next;
    }
    return true;
}

// A table of another shape (without rowids): its rows in its own order,
// up to the first that cannot be read, numbered as read.
void scanWithoutRowids(sqlite3* db, RowsById& rows) {
    int rc = SQLITE_OK;
    const Statement scan = prepare(db, "SELECT 0, key, type, value FROM kv", rc);
    if (!scan) {
        return;
    }
    long long order = 0;
    while (sqlite3_step(scan.get()) == SQLITE_ROW) {
        if (sqlite3_column_type(scan.get(), 1) != SQLITE_NULL) {
            rows[++order] = Row{columnText(scan.get(), 1), columnValue(scan.get(), 2, 3), nullptr,
                                std::nullopt};
        }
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

std::string KeyValueFile::Outcome::describe() const {
    return cause.empty() ? reason : cause + " (" + reason + ")";
}

KeyValueFile::Outcome KeyValueFile::failure(int code) const {
    const int primary = code & 0xff;
    Outcome outcome{Status::Failed, m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(code),
                    ""};
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        outcome.status = Status::Busy;
        outcome.cause = "locked by another process";
        return outcome;
    }
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        outcome.status = Status::Corrupt;
        outcome.cause = "damaged";
        return outcome;
    }
    // Only the operating system's failures leave an errno worth reading.
    const bool fromSystem = primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR ||
                            primary == SQLITE_READONLY || primary == SQLITE_FULL ||
                            primary == SQLITE_PERM;
    const int error = fromSystem && m_db != nullptr ? sqlite3_system_errno(m_db) : 0;
    outcome.cause = causeOfSystemError(primary == SQLITE_FULL ? ENOSPC : error);
    if (primary == SQLITE_FULL || error == ENOSPC || error == EDQUOT) {
        outcome.status = Status::Full;
    }
    return outcome;
}

std::string KeyValueFile::causeOfSystemError(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "the disk is full";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EROFS:
        return "read-only file system";
    case ENOENT:
    case ENOTDIR:
        return "not found";
    default:
        return {};
    }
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
    // A file is not trusted before its schema is checked: nothing in it may
    // call functions with side effects.
    exec("PRAGMA trusted_schema=OFF");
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

bool KeyValueFile::isReadOnly() const {
    return m_db != nullptr && sqlite3_db_readonly(m_db, "main") == 1;
}

void KeyValueFile::setBusyWait(int milliseconds) {
    if (m_db != nullptr) {
        sqlite3_busy_timeout(m_db, milliseconds);
    }
}

// A file SQLite cannot take for a database of a format it reads ("unsupported
// file format") answers a plain error, not corruption; it is no store either.
KeyValueFile::Outcome KeyValueFile::unreadableAsStore(int code) const {
    Outcome outcome = failure(code);
    if ((code & 0xff) == SQLITE_ERROR) {
        outcome.status = Status::Corrupt;
        outcome.cause = "damaged";
    }
    return outcome;
}

KeyValueFile::Outcome KeyValueFile::check() {
    int rc = SQLITE_OK;
    const Statement check = prepare(m_db, "PRAGMA quick_check", rc);
    if (!check) {
        return unreadableAsStore(rc);
    }
    rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW) {
        return unreadableAsStore(rc);
    }
    const std::string result = columnText(check.get(), 0);
    if (result != "ok") {
        return {Status::Corrupt, "integrity check: " + result, "damaged"};
    }
    return checkSchema();
}

KeyValueFile::Outcome KeyValueFile::checkSchema() {
    int rc = SQLITE_OK;
    const Statement entries =
        prepare(m_db, "SELECT type, name, tbl_name, sql FROM sqlite_master", rc);
    if (!entries) {
        return failure(rc);
    }
    bool table = false;
    bool index = false;
    std::string unexpected;
    while ((rc = sqlite3_step(entries.get())) == SQLITE_ROW) {
        const std::string type = columnText(entries.get(), 0);
        const std::string name = columnText(entries.get(), 1);
        const bool noSql = sqlite3_column_type(entries.get(), 3) == SQLITE_NULL;
        if (type == "table" && name == "kv" && columnText(entries.get(), 3) == kTableSql) {
            table = true;
        } else if (type == "index" && name == kKeyIndex && columnText(entries.get(), 2) == "kv" &&
                   noSql) {
            index = true;
        } else if (unexpected.empty()) {
            unexpected = type + " " + name;
        }
    }
    if (rc != SQLITE_DONE) {
        return failure(rc);
    }
    if (!unexpected.empty()) {
        return {Status::Corrupt, "unexpected schema: " + unexpected, "damaged"};
    }
    if (table != index) {
        return {Status::Corrupt, table ? "unexpected schema: no key index" : "unexpected schema",
                "damaged"};
    }
    // Only a file that was never written may hold nothing at all.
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

KeyValueFile::Outcome KeyValueFile::upsert(const std::string& key, const Value& value) {
    sqlite3_reset(m_upsert);
    sqlite3_bind_text(m_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(m_upsert, 2, value.type.data(), static_cast<int>(value.type.size()),
                      SQLITE_TRANSIENT);
    if (value.storedAsInteger) {
        sqlite3_bind_int64(m_upsert, 3, value.integer);
    } else {
        sqlite3_bind_text(m_upsert, 3, value.text.data(), static_cast<int>(value.text.size()),
                          SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(m_upsert);
    sqlite3_reset(m_upsert);
    sqlite3_clear_bindings(m_upsert);
    return rc == SQLITE_DONE ? Outcome{} : failure(rc);
}

KeyValueFile::Outcome KeyValueFile::commit(const std::vector<Row>& rows,
                                           std::vector<Value>& stored) {
    stored.clear();
    if (m_db == nullptr) {
        return {Status::Failed, "not open", ""};
    }
    if (Outcome made = makeTable(); !made.ok()) {
        return made;
    }
    if (const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        rc != SQLITE_OK) {
        return failure(rc);
    }
    Outcome outcome;
    for (const Row& row : rows) {
        Value value = row.value;
        if (row.merge != nullptr) {
            // Inside the transaction: what the file holds now, this batch's
            // earlier rows included, and nobody else's write in between.
            std::optional<Value> onDisk;
            outcome = read(row.key, onDisk);
            if (!outcome.ok()) {
                break;
            }
            std::optional<std::string> onDiskText;
            if (onDisk) {
                onDiskText = textOf(*onDisk);
            }
            value = Value{"text", row.merge(row.key, onDiskText, row.seen, textOf(row.value)), 0,
                          false};
        }
        outcome = upsert(row.key, value);
        if (!outcome.ok()) {
            break;
        }
        stored.push_back(std::move(value));
    }
    if (outcome.ok()) {
        if (const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
            rc != SQLITE_OK) {
            outcome = failure(rc);
        }
    }
    // A failed commit may leave the transaction open (a reader in the way);
    // it is never carried over: the rows are written again, whole, later.
    if (!outcome.ok()) {
        stored.clear();
        if (sqlite3_get_autocommit(m_db) == 0) {
            exec("ROLLBACK");
        }
    }
    return outcome;
}

KeyValueFile::Outcome KeyValueFile::writeFresh(const std::string& path,
                                               const std::vector<Row>& rows) {
    KeyValueFile file;
    Outcome outcome = file.open(path, Mode::Create, 0);
    if (!outcome.ok()) {
        return outcome;
    }
    // No journal: the file is nobody's store until it is renamed into place,
    // so a crash while it is written leaves only a file to throw away. The
    // commit still syncs it.
    file.exec("PRAGMA journal_mode=OFF");
    file.exec("PRAGMA synchronous=FULL");
    std::vector<Row> plain;
    plain.reserve(rows.size());
    for (const Row& row : rows) {
        plain.push_back(Row{row.key, row.value, nullptr, std::nullopt});
    }
    std::vector<Value> stored;
    outcome = file.commit(plain, stored);
    file.close();
    return outcome;
}

std::string KeyValueFile::textOf(const Value& value) {
    if (value.type == "integer") {
        return std::to_string(integerOf(value));
    }
    if (value.type == "boolean") {
        return integerOf(value) != 0 ? "true" : "false";
    }
    return value.text;
}

long long KeyValueFile::integerOf(const Value& value) {
    if (value.storedAsInteger) {
        return value.integer;
    }
    const char* begin = value.text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long integer = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || integer < INT_MIN || integer > INT_MAX) {
        return 0;
    }
    return integer;
}

std::vector<Row> KeyValueFile::salvage() const {
    if (m_db == nullptr) {
        return {};
    }
    // A file cut short reads only if SQLite believes its size rather than
    // the page count in its header; this connection writes nothing.
    sqlite3_exec(m_db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    // A view named kv is a query of the file's choosing, never run.
    int rc = SQLITE_OK;
    const Statement kind = prepare(
        m_db, "SELECT type FROM sqlite_master WHERE name = 'kv' AND type IN ('table', 'view')", rc);
    if (kind && sqlite3_step(kind.get()) == SQLITE_ROW && columnText(kind.get(), 0) != "table") {
        return {};
    }
    RowsById rows;
    if (!scanTable(m_db, rows)) {
        scanWithoutRowids(m_db, rows);
    }
    readIndexedRows(m_db, rows);
    return newestPerKey(rows);
}

} // namespace engine
