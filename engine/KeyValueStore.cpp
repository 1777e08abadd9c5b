#include "engine/KeyValueStore.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/FileUtils.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, type TEXT NOT NULL, value)";
constexpr const char* kSelect = "SELECT type, value FROM kv WHERE key = ?1";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO kv (key, type, value) VALUES (?1, ?2, ?3)";

// What a key holds, as read back from the table.
struct StoredValue {
    std::string type;
    std::string text;
    long long integer = 0;
};

std::unique_ptr<KeyValueStore> g_instance;

bool pathExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::string firstUnusedCorruptName(const std::string& path) {
    for (int n = 1;; ++n) {
        std::string candidate = path + ".corrupt-" + std::to_string(n);
        if (!pathExists(candidate) && !pathExists(candidate + "-journal")) {
            return candidate;
        }
    }
}

std::optional<int> parseInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

int clampToInt(long long value, int fallback) {
    if (value < INT_MIN || value > INT_MAX) {
        return fallback;
    }
    return static_cast<int>(value);
}

} // namespace

// The open database and its two prepared statements. `inTransaction` tracks
// the write transaction opened by the first write after a flush.
struct KeyValueStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    bool inTransaction = false;
    std::string path;
    // What this connection last read or wrote for each key (absent ones too).
    // The game reads some keys on every sound and every frame; the database
    // is only asked once per key. Nothing else writes the file while it is open.
    mutable std::unordered_map<std::string, std::optional<StoredValue>> cache;

    ~Impl() { close(); }

    void close() {
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        select = nullptr;
        upsert = nullptr;
        if (db != nullptr) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
    }

    [[nodiscard]] std::string lastError() const {
        return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    }

    bool exec(const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Opens `file` (creating it when `create`); on failure returns the reason.
    std::optional<std::string> openFile(const std::string& file, bool create) {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            std::string reason = lastError();
            close();
            return reason;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 1000);
        return std::nullopt;
    }

    // Reads the whole-file check and the table layout; nullopt when usable.
    std::optional<std::string> checkExisting() {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
            return lastError();
        }
        std::optional<std::string> problem;
        const int rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(check, 0);
            const std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            if (result != "ok") {
                problem = "integrity check: " + result;
            }
        } else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            // Another process holds it: not a reason to move a good file away.
            Log::print("key-value store %s is busy; opening it unchecked", path.c_str());
            sqlite3_finalize(check);
            return std::nullopt;
        } else {
            problem = lastError();
        }
        sqlite3_finalize(check);
        if (problem) {
            return problem;
        }
        return checkSchema();
    }

    // An empty database is fine (a fresh table is made); any other content
    // must be exactly our table, so that a foreign file is never written into.
    std::optional<std::string> checkSchema() {
        sqlite3_stmt* tables = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1,
                               &tables, nullptr) != SQLITE_OK) {
            return lastError();
        }
        int count = 0;
        bool hasKv = false;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(tables)) == SQLITE_ROW) {
            ++count;
            const auto* name = sqlite3_column_text(tables, 0);
            hasKv = hasKv ||
                    (name != nullptr && std::string(reinterpret_cast<const char*>(name)) == "kv");
        }
        sqlite3_finalize(tables);
        if (rc != SQLITE_DONE) {
            return lastError();
        }
        if (count == 0) {
            return std::nullopt;
        }
        if (!hasKv) {
            return std::string("unexpected schema: no kv table");
        }
        return checkColumns();
    }

    std::optional<std::string> checkColumns() {
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA table_info(kv)", -1, &info, nullptr) != SQLITE_OK) {
            return lastError();
        }
        std::vector<std::string> columns;
        bool keyIsPrimary = false;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const auto* name = sqlite3_column_text(info, 1);
            columns.emplace_back(name != nullptr ? reinterpret_cast<const char*>(name) : "");
            if (columns.back() == "key" && sqlite3_column_int(info, 5) == 1) {
                keyIsPrimary = true;
            }
        }
        sqlite3_finalize(info);
        if (columns != std::vector<std::string>{"key", "type", "value"} || !keyIsPrimary) {
            return std::string("unexpected schema: kv columns differ");
        }
        return std::nullopt;
    }

    std::optional<std::string> prepare() {
        if (!exec(kCreateTable)) {
            return lastError();
        }
        if (sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, kUpsert, -1, &upsert, nullptr) != SQLITE_OK) {
            return lastError();
        }
        return std::nullopt;
    }

    // Moves a bad file and its journal aside, never deleting anything.
    bool moveAside(const std::string& reason) {
        const std::string target = firstUnusedCorruptName(path);
        std::error_code error;
        fs::rename(path, target, error);
        if (error) {
            Log::print("key-value store %s is unusable (%s) and cannot be moved aside: %s",
                       path.c_str(), reason.c_str(), error.message().c_str());
            return false;
        }
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            if (pathExists(path + suffix)) {
                fs::rename(path + suffix, target + suffix, error);
            }
        }
        Log::print("key-value store %s is unusable (%s); moved to %s, starting empty", path.c_str(),
                   reason.c_str(), target.c_str());
        return true;
    }

    // A store that cannot live on disk still works for this run.
    void openInMemory() {
        close();
        if (!openFile(":memory:", true) && !prepare()) {
            return;
        }
        close();
    }

    void open() {
        if (pathExists(path)) {
            std::optional<std::string> problem = openFile(path, false);
            if (!problem) {
                problem = checkExisting();
            }
            if (!problem && !(problem = prepare())) {
                return;
            }
            close();
            if (!moveAside(*problem)) {
                openInMemory();
                return;
            }
        }
        std::optional<std::string> problem = openFile(path, true);
        if (!problem) {
            problem = prepare();
        }
        if (problem) {
            Log::print("key-value store %s cannot be created (%s); values are kept in memory only",
                       path.c_str(), problem->c_str());
            openInMemory();
        }
    }

    [[nodiscard]] std::optional<StoredValue> read(const std::string& key) const {
        if (const auto hit = cache.find(key); hit != cache.end()) {
            return hit->second;
        }
        if (select == nullptr) {
            return std::nullopt;
        }
        sqlite3_reset(select);
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        std::optional<StoredValue> result;
        const int rc = sqlite3_step(select);
        if (rc == SQLITE_ROW) {
            StoredValue value;
            const auto* type = sqlite3_column_text(select, 0);
            value.type = type != nullptr ? reinterpret_cast<const char*>(type) : "";
            if (sqlite3_column_type(select, 1) == SQLITE_INTEGER) {
                value.integer = sqlite3_column_int64(select, 1);
                value.text = std::to_string(value.integer);
            } else if (const auto* text = sqlite3_column_blob(select, 1); text != nullptr) {
                const int bytes = sqlite3_column_bytes(select, 1);
                value.text.assign(static_cast<const char*>(text), static_cast<std::size_t>(bytes));
                value.integer = parseInt(value.text).value_or(0);
            }
            result = std::move(value);
        } else if (rc != SQLITE_DONE) {
            Log::print("key-value store read failed for key %s: %s", key.c_str(),
                       sqlite3_errmsg(db));
        }
        sqlite3_reset(select);
        sqlite3_clear_bindings(select);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
            cache.emplace(key, result);
        }
        return result;
    }

    bool beginIfNeeded() {
        if (inTransaction && sqlite3_get_autocommit(db) == 0) {
            return true;
        }
        inTransaction = exec("BEGIN IMMEDIATE");
        return inTransaction;
    }

    void write(const std::string& key, const char* type, const std::string* text,
               long long integer) {
        if (upsert == nullptr) {
            Log::print("key-value store write failed for key %s: store not open", key.c_str());
            return;
        }
        if (!beginIfNeeded()) {
            Log::print("key-value store write failed for key %s: %s", key.c_str(),
                       lastError().c_str());
            return;
        }
        sqlite3_reset(upsert);
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, type, -1, SQLITE_STATIC);
        if (text != nullptr) {
            sqlite3_bind_text(upsert, 3, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(upsert, 3, integer);
        }
        const bool written = sqlite3_step(upsert) == SQLITE_DONE;
        if (!written) {
            Log::print("key-value store write failed for key %s: %s", key.c_str(),
                       lastError().c_str());
        }
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
        // A failed statement can end the transaction (disk full rolls it back).
        inTransaction = sqlite3_get_autocommit(db) == 0;
        if (!written || !inTransaction) {
            // The database may have lost earlier writes: read it again.
            cache.clear();
            return;
        }
        StoredValue value;
        value.type = type;
        value.integer = text != nullptr ? parseInt(*text).value_or(0) : integer;
        value.text = text != nullptr ? *text : std::to_string(integer);
        cache[key] = std::move(value);
    }

    void flush() {
        if (db == nullptr || !inTransaction) {
            return;
        }
        if (!exec("COMMIT")) {
            Log::print("key-value store %s flush failed: %s", path.c_str(), lastError().c_str());
            cache.clear();
        }
        // Still open after a failed commit (busy): the next flush retries.
        inTransaction = sqlite3_get_autocommit(db) == 0;
    }
};

KeyValueStore* KeyValueStore::getInstance() {
    if (!g_instance) {
        g_instance = std::make_unique<KeyValueStore>(FileUtils::getInstance()->getWritablePath() +
                                                     "tellumbo.sqlite");
    }
    return g_instance.get();
}

void KeyValueStore::destroyInstance() {
    g_instance.reset();
}

KeyValueStore::KeyValueStore(std::string databasePath)
    : m_impl(std::make_unique<Impl>()), m_path(std::move(databasePath)) {
    m_impl->path = m_path;
    m_impl->open();
}

KeyValueStore::~KeyValueStore() {
    flush();
}

std::string KeyValueStore::getStringForKey(const std::string& key,
                                           const std::string& defaultValue) const {
    const auto value = m_impl->read(key);
    if (!value) {
        return defaultValue;
    }
    if (value->type == "integer") {
        return std::to_string(value->integer);
    }
    if (value->type == "boolean") {
        return value->integer != 0 ? "true" : "false";
    }
    return value->text;
}

int KeyValueStore::getIntegerForKey(const std::string& key, int defaultValue) const {
    const auto value = m_impl->read(key);
    if (!value) {
        return defaultValue;
    }
    if (value->type == "integer") {
        return clampToInt(value->integer, defaultValue);
    }
    if (value->type == "boolean") {
        return value->integer != 0 ? 1 : 0;
    }
    return parseInt(value->text).value_or(defaultValue);
}

bool KeyValueStore::getBoolForKey(const std::string& key, bool defaultValue) const {
    const auto value = m_impl->read(key);
    if (!value) {
        return defaultValue;
    }
    if (value->type == "integer" || value->type == "boolean") {
        return value->integer != 0;
    }
    if (value->text == "true" || value->text == "1") {
        return true;
    }
    if (value->text == "false" || value->text == "0") {
        return false;
    }
    return defaultValue;
}

void KeyValueStore::setStringForKey(const std::string& key, const std::string& value) {
    m_impl->write(key, "text", &value, 0);
    if (Trace::isEnabled()) {
        Trace::emit("store", {{"key", key}, {"type", "text"}, {"value", value}});
    }
}

void KeyValueStore::setIntegerForKey(const std::string& key, int value) {
    m_impl->write(key, "integer", nullptr, value);
    if (Trace::isEnabled()) {
        Trace::emit("store", {{"key", key}, {"type", "integer"}, {"value", value}});
    }
}

void KeyValueStore::setBoolForKey(const std::string& key, bool value) {
    m_impl->write(key, "boolean", nullptr, value ? 1 : 0);
    if (Trace::isEnabled()) {
        Trace::emit("store", {{"key", key}, {"type", "boolean"}, {"value", value}});
    }
}

bool KeyValueStore::hasKey(const std::string& key) const {
    return m_impl->read(key).has_value();
}

void KeyValueStore::flush() {
    m_impl->flush();
}

} // namespace engine
