#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The key-value store's SQLite database file, one table kv (key, type,
// value): opening it, checking it, reading a key, committing a batch of rows
// in one transaction, and reading what is left of a damaged file. Nothing
// here logs or throws; every step answers with an Outcome that tells a
// store that is busy (another process holds a lock) from one SQLite calls
// corrupt and from any other failure, and the store decides what follows.
// Owns its connection until close() or destruction.
class KeyValueFile {
public:
    enum class Status { Ok, Busy, Corrupt, Failed };
    struct Outcome {
        Status status = Status::Ok;
        std::string reason; // SQLite's message, or what the check found
        [[nodiscard]] bool ok() const { return status == Status::Ok; }
    };

    // A value as the table holds it: its type tag, and an integer column as
    // both the number and its decimal text, anything else as its bytes.
    struct Value {
        std::string type;
        std::string text;
        long long integer = 0;
        bool storedAsInteger = false;
    };
    struct Row {
        std::string key;
        Value value;
    };

    KeyValueFile() = default;
    ~KeyValueFile();
    KeyValueFile(const KeyValueFile&) = delete;
    KeyValueFile& operator=(const KeyValueFile&) = delete;

    // Immutable reads a file nobody may change (no locks, no shared memory),
    // for a write-ahead-log file without its log in a directory that cannot
    // be written, where SQLite cannot make the shared-memory file.
    enum class Mode { Create, ReadWrite, ReadOnly, Immutable };
    // Opens `path` (creating it for Create). The busy wait applies from the
    // first statement.
    Outcome open(const std::string& path, Mode mode, int busyWaitMs);
    void close();
    [[nodiscard]] bool isOpen() const { return m_db != nullptr; }
    // How long a statement waits for another process's lock before it
    // answers Busy; 0 tries once.
    void setBusyWait(int milliseconds);

    // SQLite's quick check of the whole file, then the table's layout: an
    // empty file passes; any other content must be exactly our table, so
    // that a foreign file is never written into (Corrupt otherwise).
    Outcome check();
    // Write-ahead logging with a sync at every commit (or, where the file
    // cannot switch to it, the rollback journal with the directory synced
    // too), then the table and the statements. A table that cannot be made
    // yet (a full disk) is made by the first commit that can.
    Outcome setUp();

    // The key's value; nullopt in `value` when there is none.
    Outcome read(const std::string& key, std::optional<Value>& value);
    // Every row in one transaction: all of them are in the file, or (on any
    // outcome but Ok) none.
    Outcome commit(const std::vector<Row>& rows);
    // Every row that can still be read, row by row past unreadable pages,
    // through the table and through its key index; a key's newest row wins.
    [[nodiscard]] std::vector<Row> salvage() const;

private:
    Outcome failure(int code) const;
    Outcome makeTable();
    Outcome checkSchema();
    Outcome checkColumns();
    bool exec(const char* sql);
    void useJournal();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
};

} // namespace engine
