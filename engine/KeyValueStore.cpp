#include "engine/KeyValueStore.hpp"

// [entries]  the names around the store file, and setting a bad one aside
// [open]     opening, checking, waiting for a lock, reading a file it cannot write
// [repair]   a damaged file's rows into a repaired store, safe at every step
// [commit]   writing what is kept in memory by each key's rule, tracing it on disk
// [api]      the public calls

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "engine/Application.hpp"
#include "engine/FileSystem.hpp"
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
// How many times the busy wait the store's last write at closing waits.
constexpr int kClosingWaitFactor = 10;
// After a commit met a lock or failed, frame ends try again about once a
// second (a flush tries every time), and while another process holds the
// lock each try does not wait: a locked store never holds frames up.
constexpr unsigned kRetryFrames = 60;
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

std::unique_ptr<KeyValueStore> g_instance;
// Shared by every store of the process, so that a store opened after another
// was closed never repeats a revision a caller kept from the first.
std::uint64_t g_lastRevision = 0;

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

Value integerValue(const char* type, long long integer) {
    return Value{type, std::to_string(integer), integer, true};
}

// [entries] -------------------------------------------------------------------

// What the directory holds under `path`, links not followed; `error` tells
// a directory that cannot be searched from an entry that is not there.
fs::file_status entryStatus(const std::string& path, std::error_code& error) {
    const fs::file_status status = fs::symlink_status(path, error);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        error.clear();
    }
    return status;
}

fs::file_status entryStatus(const std::string& path) {
    std::error_code ignored;
    return fs::symlink_status(path, ignored);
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

// A system error in a person's words, as the store's messages name causes.
std::string causeOf(const std::error_code& error) {
    std::string cause;
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        cause = KeyValueFile::causeOfSystemError(error.value());
    }
    return cause.empty() ? error.message() : cause;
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
    FileSystem& files = FileSystem::get();
    const std::string target = firstUnusedAsideName(path);
    if (const std::error_code failure = files.rename(path, target)) {
        error = failure.message();
        return std::nullopt;
    }
    for (const char* suffix : kSideFiles) {
        if (entryExists(path + suffix)) {
            (void)files.rename(path + suffix, target + suffix);
        }
    }
    return target;
}

void syncDirectoryOf(const std::string& path) {
    (void)FileSystem::get().syncDirectoryOf(path);
}

// The aside name that already is `path` itself (a repair interrupted after
// keeping it), or empty.
std::string asideNameOf(const std::string& path) {
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) {
        return {};
    }
    for (int n = 1;; ++n) {
        const std::string candidate = path + ".corrupt-" + std::to_string(n);
        struct stat other {};
        if (::lstat(candidate.c_str(), &other) != 0) {
            return {};
        }
        if (other.st_dev == own.st_dev && other.st_ino == own.st_ino) {
            return candidate;
        }
    }
}

// A second name for the damaged file: a link where the file system has
// them, else a synced copy.
std::error_code keepCopy(const std::string& path, const std::string& target) {
    FileSystem& files = FileSystem::get();
    if (!files.link(path, target)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::make_error_code(std::errc::io_error);
    }
    return files.writeSynced(target, bytes);
}

void traceStore(const std::string& key, const Value& value) {
    if (value.type == "integer") {
        Trace::emit("store", {{"key", key}, {"type", "integer"}, {"value", value.integer}});
    } else if (value.type == "boolean") {
        Trace::emit("store", {{"key", key}, {"type", "boolean"}, {"value", value.integer != 0}});
    } else {
        Trace::emit("store", {{"key", key}, {"type", value.type}, {"value", value.text}});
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
    std::unique_ptr<KeyValueFile> file = std::make_unique<KeyValueFile>();
    State state = State::MemoryOnly;
    // False while the file could only be opened for reading (a full disk, a
    // read-only directory): its values are read, writes wait in memory, and
    // each retry opens it for writing again.
    bool writable = true;
    // What this store last read or wrote for each key (absent ones too). The
    // game reads some keys on every sound and every frame; the file is only
    // asked once per key. Writes not yet committed are here as well, so
    // reads see them; a commit leaves here what it stored, which a key's
    // rule may have taken from the file.
    std::unordered_map<std::string, std::optional<Value>> cache;
    // Written and not yet committed, in the order written.
    std::vector<Row> pending;
    bool blocked = false; // the last try met another process's lock
    // Moves on whenever a read may answer otherwise than before; a read
    // that the file could not answer moves it too, as its answer is only
    // for now.
    std::uint64_t revision = ++g_lastRevision;
    void changed() { revision = ++g_lastRevision; }
    bool failing = false; // the last commit failed for another reason
    unsigned framesSinceTry = 0;

    [[nodiscard]] std::string repairPath() const { return path + ".repair"; }
    [[nodiscard]] std::string stagingPath() const { return path + ".repair-new"; }

    // [open] ------------------------------------------------------------------

    void open() {
        // No folder to keep a file in: the host gave none, and said so.
        if (path.empty()) {
            state = State::MemoryOnly;
            return;
        }
        std::error_code unreachable;
        entryStatus(path, unreachable);
        if (unreachable) {
            Log::print("key-value store %s cannot be opened: %s; values are kept in memory only",
                       path.c_str(), causeOf(unreachable).c_str());
            state = State::MemoryOnly;
            return;
        }
        finishInterruptedRepair();
        if (!setAsideOddEntries()) {
            state = State::MemoryOnly;
            return;
        }
        const bool existed = entryExists(path);
        const Outcome opened = file->open(
            path, existed ? KeyValueFile::Mode::ReadWrite : KeyValueFile::Mode::Create, busyWaitMs);
        if (!opened.ok()) {
            if (existed && openReadable(opened)) {
                return;
            }
            Log::print("key-value store %s cannot be %s: %s; values are kept in memory only",
                       path.c_str(), existed ? "opened" : "created", opened.describe().c_str());
            file->close();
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
            if (const std::error_code error = FileSystem::get().rename(entry, target)) {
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

    Outcome checkAndSetUp(KeyValueFile& candidate) {
        const Outcome checked = candidate.check();
        if (!checked.ok()) {
            return checked;
        }
        const Outcome setUp = candidate.setUp();
        // A table that cannot be made yet (a full disk, a file only read) is
        // made by the first commit that can; until then nothing is stored.
        const bool later = setUp.status == Status::Failed || setUp.status == Status::Full;
        return later ? Outcome{} : setUp;
    }

    // Checks the open file and takes it into use; used again while waiting.
    void attach() {
        const Outcome checked = checkAndSetUp(*file);
        switch (checked.status) {
        case Status::Ok:
            if (state == State::Waiting) {
                Log::print("key-value store %s is no longer locked; reading and writing it now",
                           path.c_str());
                setBlocked(false);
            }
            state = State::Open;
            writable = !file->isReadOnly();
            if (!writable) {
                noteReadOnly(Outcome{Status::Failed, "opened for reading only", ""});
            }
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
        case Status::Full:
        case Status::Failed:
            if (openReadable(checked)) {
                return;
            }
            Log::print("key-value store %s cannot be read: %s; left as it is, values are kept "
                       "in memory only",
                       path.c_str(), checked.describe().c_str());
            file->close();
            state = State::MemoryOnly;
            return;
        }
    }

    // A file that cannot be opened for writing (a full disk, where the
    // write-ahead log's shared memory cannot grow; a read-only directory) is
    // still read, read-only or, when no write-ahead log holds anything
    // beside it, as an immutable file. Writes wait in memory, and each retry
    // opens the file for writing again.
    bool openReadable(const Outcome& why) {
        for (const auto mode : {KeyValueFile::Mode::ReadOnly, KeyValueFile::Mode::Immutable}) {
            if (mode == KeyValueFile::Mode::Immutable && logHoldsCommits()) {
                break;
            }
            if (file->open(path, mode, busyWaitMs).ok() && checkAndSetUp(*file).ok()) {
                state = State::Open;
                setBlocked(false);
                writable = false;
                noteReadOnly(why);
                return true;
            }
        }
        file->close();
        return false;
    }

    // An empty log (the one a failed open on a full disk leaves) holds nothing
    // an immutable read would miss.
    [[nodiscard]] bool logHoldsCommits() const {
        std::error_code error;
        const std::string log = path + "-wal";
        return entryExists(log) && (fs::file_size(log, error) > 0 || error);
    }

    void noteReadOnly(const Outcome& why) {
        Log::print("key-value store %s cannot be written: %s; its saved values are read, and "
                   "writes are kept in memory until it can be",
                   path.c_str(), why.describe().c_str());
        failing = true;
        framesSinceTry = 0;
    }

    // A retry of a file only read: opened again for writing, it replaces the
    // reading one once it checks out.
    void reopenWritable() {
        auto candidate = std::make_unique<KeyValueFile>();
        if (!candidate->open(path, KeyValueFile::Mode::ReadWrite, busyWaitMs).ok()) {
            return;
        }
        const Outcome checked = checkAndSetUp(*candidate);
        if (checked.ok() && !candidate->isReadOnly()) {
            file = std::move(candidate);
            writable = true;
        }
    }

    void setBlocked(bool isBlocked) {
        blocked = isBlocked;
        file->setBusyWait(isBlocked ? 0 : busyWaitMs);
    }

    // [repair] ----------------------------------------------------------------

    // SQLite calls the file damaged: what it still gives is written into a
    // new file beside it, synced, and renamed over it; only then does the
    // damaged file get its aside name. A crash at any point leaves the
    // damaged store (repaired again at the next start) or a whole repaired
    // one (put in place at the next start), never an empty store. Writes the
    // game made meanwhile stay pending and go into the repaired store.
    void recover(const std::string& reason) {
        const std::vector<Row> saved = file->salvage();
        file->close();
        const Outcome written = writeRepair(saved);
        if (!written.ok()) {
            Log::print("key-value store %s is damaged (%s), and a repaired store cannot be "
                       "written (%s): the %zu rows read from it are kept in memory only, the "
                       "damaged file stays for a later start",
                       path.c_str(), reason.c_str(), written.describe().c_str(), saved.size());
            keepInMemoryOnly(saved);
            return;
        }
        std::string aside;
        if (const std::error_code error = putRepairInPlace(aside)) {
            Log::print("key-value store %s is damaged (%s), and its repair cannot be put in "
                       "place (%s): the %zu rows read from it are kept in memory only, the "
                       "repair is finished at a later start",
                       path.c_str(), reason.c_str(), error.message().c_str(), saved.size());
            keepInMemoryOnly(saved);
            return;
        }
        Log::print("key-value store %s is damaged (%s); %zu rows saved into a repaired store, "
                   "the damaged file kept as %s",
                   path.c_str(), reason.c_str(), saved.size(), aside.c_str());
        reopenRepaired();
    }

    // The rescued rows in a file beside the store, synced, then named as a
    // whole repair; on a failure nothing of it is left.
    Outcome writeRepair(const std::vector<Row>& saved) {
        FileSystem& files = FileSystem::get();
        (void)files.remove(stagingPath());
        Outcome written = KeyValueFile::writeFresh(stagingPath(), saved);
        if (written.ok()) {
            std::error_code moved = files.rename(stagingPath(), repairPath());
            if (!moved) {
                moved = files.syncDirectoryOf(path);
            }
            if (moved) {
                written = Outcome{Status::Failed, moved.message(), causeOf(moved)};
            }
        }
        if (!written.ok()) {
            (void)files.remove(stagingPath());
        }
        return written;
    }

    // A repair an earlier run wrote but did not put in place.
    void finishInterruptedRepair() {
        const fs::file_status repaired = entryStatus(repairPath());
        (void)FileSystem::get().remove(stagingPath());
        if (!fs::is_regular_file(repaired)) {
            return;
        }
        std::string aside;
        if (const std::error_code error = putRepairInPlace(aside)) {
            Log::print("key-value store %s: the repair an earlier run wrote cannot be put in "
                       "place (%s)",
                       path.c_str(), error.message().c_str());
            return;
        }
        Log::print("key-value store %s: the repair an earlier run wrote is put in place, the "
                   "damaged file kept as %s",
                   path.c_str(), aside.empty() ? "(none left)" : aside.c_str());
    }

    // The damaged file gets an aside name (a second name, so that the store's
    // own name never stands empty), its side files move to that name, and
    // the repaired file is renamed over it. Every step may be repeated after
    // a crash: a damaged file already kept is recognised by its identity.
    std::error_code putRepairInPlace(std::string& aside) {
        FileSystem& files = FileSystem::get();
        if (entryExists(path)) {
            aside = asideNameOf(path);
            if (aside.empty()) {
                aside = firstUnusedAsideName(path);
                if (const std::error_code error = keepCopy(path, aside)) {
                    return error;
                }
            }
        }
        for (const char* suffix : kSideFiles) {
            if (!entryExists(path + suffix)) {
                continue;
            }
            if (aside.empty()) {
                aside = firstUnusedAsideName(path);
            }
            if (const std::error_code error = files.rename(path + suffix, aside + suffix)) {
                return error;
            }
        }
        if (const std::error_code error = files.syncDirectoryOf(path)) {
            return error;
        }
        if (const std::error_code error = files.rename(repairPath(), path)) {
            return error;
        }
        return files.syncDirectoryOf(path);
    }

    void reopenRepaired() {
        Outcome reopened = file->open(path, KeyValueFile::Mode::ReadWrite, busyWaitMs);
        if (reopened.ok()) {
            reopened = checkAndSetUp(*file);
        }
        if (!reopened.ok()) {
            Log::print("key-value store %s: the repaired store cannot be opened (%s); values are "
                       "kept in memory only",
                       path.c_str(), reopened.describe().c_str());
            keepInMemoryOnly({});
            return;
        }
        state = State::Open;
        writable = !file->isReadOnly();
        setBlocked(false);
        if (!pending.empty()) {
            commit(false);
        }
    }

    // What was read from a damaged file stays readable for the run (behind
    // anything the game wrote meanwhile, which is newer); the file itself
    // still holds it for a later start.
    void keepInMemoryOnly(const std::vector<Row>& saved) {
        for (const Row& row : saved) {
            const auto [entry, added] = cache.try_emplace(row.key, row.value);
            if (!added && !entry->second) {
                entry->second = row.value;
            }
        }
        file->close();
        pending.clear();
        state = State::MemoryOnly;
        changed();
    }

    // [commit] ----------------------------------------------------------------

    [[nodiscard]] std::optional<Value> read(const std::string& key) {
        if (const auto hit = cache.find(key); hit != cache.end()) {
            return hit->second;
        }
        if (state == State::MemoryOnly)
            return std::nullopt; // the kept values are the whole store
        if (state == State::Waiting) {
            changed();
            return std::nullopt; // not remembered: the file may give it later
        }
        std::optional<Value> value;
        const Outcome outcome = file->read(key, value);
        if (outcome.ok()) {
            cache.emplace(key, value);
            return value;
        }
        changed();
        if (outcome.status == Status::Busy) {
            noteLock(outcome);
        } else {
            Log::print("key-value store read failed for key %s: %s", key.c_str(),
                       outcome.describe().c_str());
        }
        return std::nullopt;
    }

    // The value this store had seen under the key goes with the write, for
    // the key's rule to weigh against what the file holds at the commit.
    void write(const std::string& key, Value value, KeyValueFile::Merge merge) {
        std::optional<std::string> seen;
        if (merge != nullptr) {
            if (const auto hit = cache.find(key); hit != cache.end() && hit->second) {
                seen = KeyValueFile::textOf(*hit->second);
            }
        }
        cache[key] = value;
        changed();
        if (state != State::MemoryOnly) {
            pending.push_back(Row{key, std::move(value), merge, std::move(seen)});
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
        if (!writable) {
            reopenWritable();
            if (!writable) {
                return;
            }
        }
        std::vector<Value> stored;
        const Outcome outcome = file->commit(pending, stored);
        if (outcome.ok()) {
            if (blocked || failing) {
                Log::print("key-value store %s: the %zu values kept in memory are written now",
                           path.c_str(), pending.size());
            }
            setBlocked(false);
            failing = false;
            committed(stored);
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
                       outcome.describe().c_str());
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

    // The game's view becomes what the file now holds (a rule may have kept
    // the file's value), and every write of the commit that just returned is
    // traced, in the order written.
    void committed(const std::vector<Value>& stored) {
        const bool tracing = Trace::isEnabled();
        for (std::size_t k = 0; k < pending.size(); ++k) {
            cache[pending[k].key] = stored[k];
            if (tracing) {
                traceStore(pending[k].key, stored[k]);
            }
        }
        pending.clear();
        changed();
    }

    // The last try waits for a lock again, however the earlier ones went, and
    // longer than a frame's try: what it cannot write now is lost with the
    // process (another copy of the game on the same data may hold the store
    // for a while when many save at once).
    void close() {
        file->setBusyWait(busyWaitMs * kClosingWaitFactor);
        commit(false);
        if (!pending.empty()) {
            Log::print("key-value store %s closes with %zu values not written", path.c_str(),
                       pending.size());
        }
        file->close();
    }
};

// [api] -----------------------------------------------------------------------

KeyValueStore* KeyValueStore::getInstance() {
    if (!g_instance) {
        const std::string dir = FileUtils::getInstance()->getWritablePath();
        g_instance = std::make_unique<KeyValueStore>(
            dir.empty() ? std::string() : dir + Application::getName() + ".sqlite");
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
    return KeyValueFile::textOf(*value);
}

int KeyValueStore::getIntegerForKey(const std::string& key, int defaultValue) const {
    const auto value = m_impl->read(key);
    if (!value) {
        return defaultValue;
    }
    if (value->type == "integer") {
        return clampToInt(KeyValueFile::integerOf(*value), defaultValue);
    }
    if (value->type == "boolean") {
        return KeyValueFile::integerOf(*value) != 0 ? 1 : 0;
    }
    return parseInt(value->text).value_or(defaultValue);
}

bool KeyValueStore::getBoolForKey(const std::string& key, bool defaultValue) const {
    const auto value = m_impl->read(key);
    if (!value) {
        return defaultValue;
    }
    if (value->type == "integer" || value->type == "boolean") {
        return KeyValueFile::integerOf(*value) != 0;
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
    m_impl->write(key, Value{"text", value, 0, false}, nullptr);
}

void KeyValueStore::setStringForKey(const std::string& key, const std::string& value, Merge merge) {
    m_impl->write(key, Value{"text", value, 0, false}, merge);
}

void KeyValueStore::setIntegerForKey(const std::string& key, int value) {
    m_impl->write(key, integerValue("integer", value), nullptr);
}

void KeyValueStore::setBoolForKey(const std::string& key, bool value) {
    m_impl->write(key, integerValue("boolean", value ? 1 : 0), nullptr);
}

std::uint64_t KeyValueStore::getRevision() const {
    return m_impl->revision;
}

bool KeyValueStore::hasKey(const std::string& key) const {
    return m_impl->read(key).has_value();
}

void KeyValueStore::flush() {
    m_impl->commit(false);
}

} // namespace engine
