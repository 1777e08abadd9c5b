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
// corrupt, from a full disk and from any other failure, and the store
// decides what follows. Owns its connection until close() or destruction.
class KeyValueFile {
public:
    enum class Status { Ok, Busy, Corrupt, Full, Failed };
    struct Outcome {
        Status status = Status::Ok;
        std::string reason; // SQLite's message, or what the check found
        // The cause in a person's words ("permission denied", "not found",
        // "the disk is full", "locked by another process", "damaged"), or
        // empty when the reason is all there is to say.
        std::string cause;
        [[nodiscard]] bool ok() const { return status == Status::Ok; }
        // "cause (reason)", or the reason alone.
        [[nodiscard]] std::string describe() const;
    };

    // A value as the table holds it: its type tag, and an integer column as
    // both the number and its decimal text, anything else as its bytes.
    struct Value {
        std::string type;
        std::string text;
        long long integer = 0;
        bool storedAsInteger = false;
    };
    // How a write meets the value the file holds when it is committed:
    // given the key, that value's text (nullopt: none), the text the writer
    // had seen before writing (nullopt: none) and the text written, the text
    // to store. Runs inside the commit's transaction, where no other process
    // can write in between (KeyValueStore::setStringForKey).
    using Merge = std::string (*)(const std::string& key, const std::optional<std::string>& onDisk,
                                  const std::optional<std::string>& seen,
                                  const std::string& written);
    struct Row {
        std::string key;
        Value value;
        Merge merge = nullptr; // nullptr: the value written replaces the file's
        std::optional<std::string> seen;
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
    // Whether SQLite opened the file for reading only (asked or not: a
    // write-protected file is opened so without a word).
    [[nodiscard]] bool isReadOnly() const;
    // How long a statement waits for another process's lock before it
    // answers Busy; 0 tries once.
    void setBusyWait(int milliseconds);

    // SQLite's quick check of the whole file, then its schema: an empty file
    // passes; any other must hold exactly our table and its key index and
    // nothing else (no trigger, view or other table, no other column or
    // constraint), so that a file that is not ours is never written into
    // (Corrupt otherwise).
    Outcome check();
    // Write-ahead logging with a sync at every commit (or, where the file
    // cannot switch to it, the rollback journal with the directory synced
    // too), then the table and the statements. A table that cannot be made
    // yet (a full disk) is made by the first commit that can.
    Outcome setUp();

    // The key's value; nullopt in `value` when there is none.
    Outcome read(const std::string& key, std::optional<Value>& value);
    // Every row in one transaction, merged by its rule with what the file
    // holds: all of them are in the file, or (on any outcome but Ok) none.
    // `stored` gets the value each row was stored as, in order.
    Outcome commit(const std::vector<Row>& rows, std::vector<Value>& stored);
    // Every row that can still be read, row by row past unreadable pages,
    // through the table and through its key index; a key's newest row wins.
    [[nodiscard]] std::vector<Row> salvage() const;
    // A new file at `path` (replacing any) holding exactly `rows`, its data
    // synced to disk before this returns; for a repair, before the file is
    // renamed into the store's place.
    static Outcome writeFresh(const std::string& path, const std::vector<Row>& rows);
    // The value as getStringForKey gives it: an integer or boolean as its
    // text ("true"/"false"), anything else as its bytes.
    [[nodiscard]] static std::string textOf(const Value& value);
    // A system error (errno) in the words the store's messages name causes
    // with, or empty for one they have none for.
    [[nodiscard]] static std::string causeOfSystemError(int error);
    // The value's integer: the column's when it held one, else its text's
    // leading number when that fits an int, else 0.
    [[nodiscard]] static long long integerOf(const Value& value);

private:
    Outcome failure(int code) const;
    Outcome unreadableAsStore(int code) const;
    Outcome upsert(const std::string& key, const Value& value);
    Outcome makeTable();
    Outcome checkSchema();
    bool exec(const char* sql);
    void useJournal();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_select = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
};

} // namespace engine
