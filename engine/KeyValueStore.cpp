#include "engine/KeyValueStore.hpp"

// [entries]  the names around the store file, and setting a bad one aside
// [open]     opening, checking, waiting for a lock, recovering a corrupt file
// [commit]   writing what is kept in memory, and tracing it once it is on disk
// [api]      the public calls

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "engine/Application.hpp"
#include "engine/FileUtils.hpp"
#include "engine/KeyValueFile.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;
using Outcome = KeyValueFile::Outcome;
using Row = KeyValueFile::Row;
using Status = KeyValueFile::Status;
using Value = KeyValueFile::Value;

constexpr std::chrono::milliseconds kBusyWait{1000};
// After a commit met a lock or failed, frame ends try again about once a
// second (a flush tries every time), and while another process holds the
// lock each try does not wait: a locked store never holds frames up.
constexpr unsigned kRetryFrames = 60;
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

std::unique_ptr<KeyValueStore> g_instance;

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

// The value's integer: the column's when it held one, else its text's.
long long integerOf(const Value& value) {
    return value.storedAsInteger ? value.integer : parseInt(value.text).value_or(0);
}

Value integerValue(const char* type, long long integer) {
    return Value{type, std::to_string(integer), integer, true};
}

// [entries] -------------------------------------------------------------------

// What the directory holds under `path`, links not followed.
fs::file_status entryStatus(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error);
}

bool entryExists(const std::string& path) {
    return fs::exists(entryStatus(path));
}

const char* kindOf(const fs::file_status& status) {
    if (fs::is_symlink(status)) {
        return "a symbolic link";
    }
    if (fs::is_directory(status)) {
        return "a directory";
    }
    return "not a regular file";
}

// "<store>.corrupt-<n>" with neither it nor any of its side files taken.
std::string firstUnusedAsideName(const std::string& path) {
    for (int n = 1;; ++n) {
        const std::string candidate = path + ".corrupt-" + std::to_string(n);
        bool used = entryExists(candidate);
        for (const char* suffix : kSideFiles) {
            used = used || entryExists(candidate + suffix);
        }
        if (!used) {
            return candidate;
        }
    }
}

// Moves the store file and its side files aside together (a journal left
// next to a fresh file would be played into it); the target is returned.
std::optional<std::string> moveAside(const std::string& path, std::string& error) {
    const std::string target = firstUnusedAsideName(path);
    std::error_code failure;
    fs::rename(path, target, failure);
    if (failure) {
        error = failure.message();
        return std::nullopt;
    }
    for (const char* suffix : kSideFiles) {
        if (entryExists(path + suffix)) {
            fs::rename(path + suffix, target + suffix, failure);
        }
    }
    return target;
}

// Renames and a new file last through a power cut only once their directory
// is synced.
void syncDirectoryOf(const std::string& path) {
    fs::path dir = fs::path(path).parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void traceStore(const Row& row) {
    const Value& value = row.value;
    if (value.type == "integer") {
        Trace::emit("store", {{"key", row.key}, {"type", "integer"}, {"value", value.integer}});
    } else if (value.type == "boolean") {
        Trace::emit("store",
                    {{"key", row.key}, {"type", "boolean"}, {"value", value.integer != 0}});
    } else {
        Trace::emit("store", {{"key", row.key}, {"type", value.type}, {"value", value.text}});
    }
}

} // namespace

// The file, what is kept in memory, and where the two stand.
struct KeyValueStore::Impl {
    enum class State {
        Open,       // the file is checked and in use
        Waiting,    // another process held the file locked when it was checked
        MemoryOnly, // no file for this run
    };

    std::string path;
    int busyWaitMs = 0;
    KeyValueFile file;
    State state = State::MemoryOnly;
    // What this store last read or wrote for each key (absent ones too). The
    // game reads some keys on every sound and every frame; the file is only
    // asked once per key. Writes not yet committed are here as well, so
    // reads see them. Nothing else writes the file while it is open.
    std::unordered_map<std::string, std::optional<Value>> cache;
    // Written and not yet committed, in the order written; the first
    // `untracedRows` were salvaged from a damaged file, not written by the game.
    std::vector<Row> pending;
    std::size_t untracedRows = 0;
    bool blocked = false; // the last try met another process's lock
    bool failing = false; // the last commit failed for another reason
    unsigned framesSinceTry = 0;

    // [open] ------------------------------------------------------------------

    void open() {
        if (!setAsideOddEntries()) {
            state = State::MemoryOnly;
            return;
        }
        const bool existed = entryExists(path);
        const Outcome opened = file.open(
            path, existed ? KeyValueFile::Mode::ReadWrite : KeyValueFile::Mode::Create, busyWaitMs);
        if (!opened.ok()) {
            Log::print("key-value store %s cannot be %s (%s); values are kept in memory only",
                       path.c_str(), existed ? "opened" : "created", opened.reason.c_str());
            state = State::MemoryOnly;
            return;
        }
        attach();
    }

    // Symbolic links and other entries that are not regular files are never
    // opened, since SQLite would write through them to wherever they lead.
    // The entry itself moves aside, never what it points to. False when one
    // cannot be moved: the run then keeps its values in memory.
    bool setAsideOddEntries() {
        const fs::file_status main = entryStatus(path);
        if (fs::exists(main) && !fs::is_regular_file(main)) {
            std::string error;
            const std::optional<std::string> target = moveAside(path, error);
            if (!target) {
                Log::print("key-value store %s is %s, not a regular file, and cannot be moved "
                           "aside (%s); values are kept in memory only",
                           path.c_str(), kindOf(main), error.c_str());
                return false;
            }
            syncDirectoryOf(path);
            Log::print("key-value store %s is %s, not a regular file; moved to %s, starting empty",
                       path.c_str(), kindOf(main), target->c_str());
            return true;
        }
        for (const char* suffix : kSideFiles) {
            const std::string entry = path + suffix;
            const fs::file_status status = entryStatus(entry);
            if (!fs::exists(status) || fs::is_regular_file(status)) {
                continue;
            }
            const std::string target = firstUnusedAsideName(path) + suffix;
            std::error_code error;
            fs::rename(entry, target, error);
            if (error) {
                Log::print("key-value store %s is %s, not a regular file, and cannot be moved "
                           "aside (%s); values are kept in memory only",
                           entry.c_str(), kindOf(status), error.message().c_str());
                return false;
            }
            syncDirectoryOf(path);
            Log::print("key-value store %s is %s, not a regular file; moved to %s", entry.c_str(),
                       kindOf(status), target.c_str());
        }
        return true;
    }

    Outcome checkAndSetUp() {
        const Outcome checked = file.check();
        if (!checked.ok()) {
            return checked;
        }
        const Outcome setUp = file.setUp();
        // A table that cannot be made yet (a full disk) is made by the first
        // commit that can; until then nothing is stored.
        return setUp.status == Status::Failed ? Outcome{} : setUp;
    }

    // Checks the open file and takes it into use; used again while waiting.
    void attach() {
        const Outcome checked = checkAndSetUp();
        switch (checked.status) {
        case Status::Ok:
            if (state == State::Waiting) {
                Log::print("key-value store %s is no longer locked; reading and writing it now",
                           path.c_str());
                setBlocked(false);
            }
            state = State::Open;
            return;
        case Status::Busy:
            if (state != State::Waiting) {
                Log::print("key-value store %s is locked by another process (%s); playing on "
                           "without it, writes kept in memory until it is free",
                           path.c_str(), checked.reason.c_str());
                state = State::Waiting;
                setBlocked(true);
            }
            return;
        case Status::Corrupt:
            recover(checked.reason);
            return;
        case Status::Failed:
            if (openReadOnly()) {
                return;
            }
            Log::print("key-value store %s cannot be read (%s); left as it is, values are kept "
                       "in memory only",
                       path.c_str(), checked.reason.c_str());
            file.close();
            state = State::MemoryOnly;
            return;
        }
    }

    // A file that cannot be opened for writing (a read-only directory, where
    // a write-ahead-log file's shared memory cannot be made either) is still
    // read; writes then fail, are logged and kept in memory. Without a log
    // next to it nobody is writing it, and it can be read as it is.
    bool openReadOnly() {
        for (const auto mode : {KeyValueFile::Mode::ReadOnly, KeyValueFile::Mode::Immutable}) {
            if (mode == KeyValueFile::Mode::Immutable && entryExists(path + "-wal")) {
                break;
            }
            if (file.open(path, mode, busyWaitMs).ok() && checkAndSetUp().ok()) {
                state = State::Open;
                blocked = false;
                return true;
            }
        }
        return false;
    }

    void setBlocked(bool isBlocked) {
        blocked = isBlocked;
        file.setBusyWait(isBlocked ? 0 : busyWaitMs);
    }

    // SQLite calls the file corrupt: what it still gives is carried into a
    // fresh file, and the damaged one is kept aside. The rows go ahead of any
    // writes the game made while the file was locked, which are newer.
    void recover(const std::string& reason) {
        std::vector<Row> saved = file.salvage();
        file.close();
        for (const Row& row : saved) {
            // A write the game made meanwhile is newer than the damaged file.
            const auto [entry, added] = cache.try_emplace(row.key, row.value);
            if (!added && !entry->second) {
                entry->second = row.value;
            }
        }
        pending.insert(pending.begin(), saved.begin(), saved.end());
        untracedRows += saved.size();
        std::string error;
        const std::optional<std::string> target = moveAside(path, error);
        if (!target) {
            Log::print("key-value store %s is corrupt (%s) and cannot be moved aside (%s); the %zu "
                       "rows read from it are kept in memory only",
                       path.c_str(), reason.c_str(), error.c_str(), saved.size());
            keepInMemoryOnly();
            return;
        }
        syncDirectoryOf(path);
        Outcome fresh = file.open(path, KeyValueFile::Mode::Create, busyWaitMs);
        if (fresh.ok()) {
            fresh = checkAndSetUp();
        }
        if (!fresh.ok()) {
            Log::print("key-value store %s is corrupt (%s); moved to %s, and a fresh store cannot "
                       "be created (%s): the %zu rows read from it are kept in memory only",
                       path.c_str(), reason.c_str(), target->c_str(), fresh.reason.c_str(),
                       saved.size());
            keepInMemoryOnly();
            return;
        }
        state = State::Open;
        setBlocked(false);
        const Outcome written = file.commit(pending);
        std::string where = "into a fresh store";
        if (written.ok()) {
            traceCommitted();
        } else {
            failing = true;
            where = "in memory until they can be written (" + written.reason + ")";
        }
        Log::print("key-value store %s is corrupt (%s); moved to %s, %zu rows saved %s",
                   path.c_str(), reason.c_str(), target->c_str(), saved.size(), where.c_str());
    }

    // What was read from a damaged file stays readable for the run; the
    // file itself still holds it for a later start.
    void keepInMemoryOnly() {
        file.close();
        pending.clear();
        untracedRows = 0;
        state = State::MemoryOnly;
    }

    // [commit] ----------------------------------------------------------------

    [[nodiscard]] std::optional<Value> read(const std::string& key) {
        if (const auto hit = cache.find(key); hit != cache.end()) {
            return hit->second;
        }
        if (state != State::Open) {
            return std::nullopt; // not remembered: the file may give it later
        }
        std::optional<Value> value;
        const Outcome outcome = file.read(key, value);
        if (outcome.ok()) {
            cache.emplace(key, value);
            return value;
        }
        if (outcome.status == Status::Busy) {
            noteLock(outcome);
        } else {
            Log::print("key-value store read failed for key %s: %s", key.c_str(),
                       outcome.reason.c_str());
        }
        return std::nullopt;
    }

    void write(const std::string& key, Value value) {
        cache[key] = value;
        if (state != State::MemoryOnly) {
            pending.push_back(Row{key, std::move(value)});
        }
    }

    void commit(bool atFrameEnd) {
        if (state == State::MemoryOnly || (state == State::Open && pending.empty())) {
            return;
        }
        if (blocked || failing) {
            if (atFrameEnd && ++framesSinceTry < kRetryFrames) {
                return;
            }
            framesSinceTry = 0;
        }
        if (state == State::Waiting) {
            attach();
        }
        if (state != State::Open || pending.empty()) {
            return;
        }
        const Outcome outcome = file.commit(pending);
        if (outcome.ok()) {
            if (blocked || failing) {
                Log::print("key-value store %s: the %zu values kept in memory are written now",
                           path.c_str(), pending.size());
            }
            setBlocked(false);
            failing = false;
            traceCommitted();
            return;
        }
        if (outcome.status == Status::Busy) {
            noteLock(outcome);
            return;
        }
        if (!failing) {
            const std::string more =
                pending.size() > 1 ? " and " + std::to_string(pending.size() - 1) + " more" : "";
            Log::print("key-value store %s write failed for key %s%s: %s; kept in memory, "
                       "written when the store works again",
                       path.c_str(), pending.front().key.c_str(), more.c_str(),
                       outcome.reason.c_str());
        }
        failing = true;
    }

    void noteLock(const Outcome& outcome) {
        if (!blocked) {
            Log::print("key-value store %s is locked by another process (%s); %zu values kept in "
                       "memory until it is free",
                       path.c_str(), outcome.reason.c_str(), pending.size());
        }
        setBlocked(true);
        framesSinceTry = 0;
    }

    // Every write of the commit that just returned, in the order written.
    void traceCommitted() {
        if (Trace::isEnabled()) {
            for (std::size_t k = untracedRows; k < pending.size(); ++k) {
                traceStore(pending[k]);
            }
        }
        pending.clear();
        untracedRows = 0;
    }

    // The last try waits for a lock again, however the earlier ones went.
    void close() {
        file.setBusyWait(busyWaitMs);
        commit(false);
        if (!pending.empty()) {
            Log::print("key-value store %s closes with %zu values not written", path.c_str(),
                       pending.size());
        }
        file.close();
    }
};

// [api] -----------------------------------------------------------------------

KeyValueStore* KeyValueStore::getInstance() {
    if (!g_instance) {
        g_instance = std::make_unique<KeyValueStore>(FileUtils::getInstance()->getWritablePath() +
                                                     Application::getName() + ".sqlite");
    }
    return g_instance.get();
}

void KeyValueStore::destroyInstance() {
    g_instance.reset();
}

void KeyValueStore::endFrame() {
    if (g_instance) {
        g_instance->m_impl->commit(true);
    }
}

KeyValueStore::KeyValueStore(std::string databasePath)
    : KeyValueStore(std::move(databasePath), kBusyWait) {}

KeyValueStore::KeyValueStore(std::string databasePath, std::chrono::milliseconds busyWait)
    : m_impl(std::make_unique<Impl>()), m_path(std::move(databasePath)) {
    m_impl->path = m_path;
    m_impl->busyWaitMs = static_cast<int>(busyWait.count());
    m_impl->open();
}

KeyValueStore::~KeyValueStore() {
    m_impl->close();
}

std::string KeyValueStore::getStringForKey(const std::string& key,
                                           const std::string& defaultValue) const {
    const auto value = m_impl->read(key);
    if (!value) {
        return defaultValue;
    }
    if (value->type == "integer") {
        return std::to_string(integerOf(*value));
    }
    if (value->type == "boolean") {
        return integerOf(*value) != 0 ? "true" : "false";
    }
    return value->text;
}

int KeyValueStore::getIntegerForKey(const std::string& key, int defaultValue) const {
    const auto value = m_impl->read(key);
    if (!value) {
        return defaultValue;
    }
    if (value->type == "integer") {
        return clampToInt(integerOf(*value), defaultValue);
    }
    if (value->type == "boolean") {
        return integerOf(*value) != 0 ? 1 : 0;
    }
    return parseInt(value->text).value_or(defaultValue);
}

bool KeyValueStore::getBoolForKey(const std::string& key, bool defaultValue) const {
    const auto value = m_impl->read(key);
    if (!value) {
        return defaultValue;
    }
    if (value->type == "integer" || value->type == "boolean") {
        return integerOf(*value) != 0;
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
    m_impl->write(key, Value{"text", value, 0, false});
}

void KeyValueStore::setIntegerForKey(const std::string& key, int value) {
    m_impl->write(key, integerValue("integer", value));
}

void KeyValueStore::setBoolForKey(const std::string& key, bool value) {
    m_impl->write(key, integerValue("boolean", value ? 1 : 0));
}

bool KeyValueStore::hasKey(const std::string& key) const {
    return m_impl->read(key).has_value();
}

void KeyValueStore::flush() {
    m_impl->commit(false);
}

} // namespace engine
