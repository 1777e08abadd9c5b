#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/KeyValueFile.hpp"

namespace engine {

// The persistent key-value store (text, integer and boolean values) on SQLite,
// in the writable directory. A write is kept in memory, where reads see it at
// once, until a commit writes it to the file: flush commits, and the frame
// loop commits at the end of every frame what was written without a flush
// (endFrame), so no write waits past the frame that made it and no
// transaction stays open between calls. A crash or a power cut loses only
// what no commit had carried yet. Each write is a `store` trace event once
// the commit that carries it has returned, that is once it is on disk.
//
// Nothing throws and nothing saved is thrown away; every step on a bad file
// is one log line naming the path and the cause. A file another process holds
// locked is waited for a bounded time, then the game plays on with what could
// be read (or the defaults) and the writes are kept in memory and written
// when the lock is gone. A file that can be read but not written (a full
// disk, a read-only directory) is read, and the writes wait the same way. A
// file SQLite calls corrupt, or one whose schema is not exactly the store's,
// is repaired: every row it still gives goes into "<file>.repair", synced
// and renamed over it, and the damaged file keeps a second name
// "<file>.corrupt-<n>" (kept, not deleted); a crash at any step leaves the
// damaged file or the whole repair, which the next start finishes. A store
// name that is a symbolic link or not a regular file (the file or its
// -journal, -wal or -shm) is never written through: the entry itself is
// moved aside. A file that cannot be read or created leaves the values in
// memory for the run.
class KeyValueStore {
public:
    // The shared store, opened on first use at FileUtils' writable path +
    // the application's name + ".sqlite" (Application::getName); without a
    // writable path, kept in memory. Never null.
    static KeyValueStore* getInstance();
    // Closes the shared store (flushing); the next getInstance reopens it.
    static void destroyInstance();
    // Commits the shared store's writes made without a flush (if it is open);
    // the engine's frame loop calls it last in every frame.
    static void endFrame();

    // An empty path keeps every value in memory, with no file and no trace.
    explicit KeyValueStore(std::string databasePath);
    // `busyWait`: how long a step waits for another process's lock (1 s by
    // default) before the store plays on without it; closing, ten times as
    // long, as what is not written then is lost.
    KeyValueStore(std::string databasePath, std::chrono::milliseconds busyWait);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    [[nodiscard]] std::string getStringForKey(const std::string& key,
                                              const std::string& defaultValue = "") const;
    [[nodiscard]] int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    [[nodiscard]] bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    void setStringForKey(const std::string& key, const std::string& value);
    // A write with a rule for meeting what the file holds when it is
    // committed (another process's save, or one this store could not read
    // while the file was locked): given the key, the file's text then
    // (nullopt: none), the text this store had seen before writing (nullopt:
    // none) and the text written, the text to store. The rule runs inside
    // the commit's transaction; reads see the written text until then, and
    // the stored one after. Whatever the file held before is never lowered
    // by a rule that keeps the greater of the two.
    using Merge = KeyValueFile::Merge;
    void setStringForKey(const std::string& key, const std::string& value, Merge merge);
    void setIntegerForKey(const std::string& key, int value);
    void setBoolForKey(const std::string& key, bool value);
    [[nodiscard]] bool hasKey(const std::string& key) const;
    // Taken before reading, the same revision later means every read would
    // answer as it did: nothing was written, committed or given up since,
    // and no read went unanswered. No two stores of a process share one.
    [[nodiscard]] std::uint64_t getRevision() const;
    // Commits every write not yet in the file; what cannot be written now
    // (a lock, a full disk) stays in memory and is tried again later.
    void flush();

    [[nodiscard]] const std::string& getDatabasePath() const { return m_path; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

} // namespace engine
