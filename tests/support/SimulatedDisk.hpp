#pragma once

// A disk under SQLite and the engine's file operations for tests. While it
// lives it is SQLite's default VFS and the engine's FileSystem, so every
// store opened the normal way and every durable file the game writes goes
// through it. It hands every call to the real ones, and on the way it counts
// syncs, can refuse writes as a full disk does, and records what a power cut
// could undo: each file's writes and truncations since its last sync, and
// files made, renamed, linked and deleted since their directory was last
// synced (SQLite syncs the directory when it deletes a journal with syncDir
// set, and after the first sync of a journal or write-ahead log it created;
// the engine when it says so). powerCut() replays the record up to any point
// and gives what the disk holds after a power failure there, afterKill()
// what it holds when only the process died there. Files are known by name
// without their directory: record one directory at a time. One
// SimulatedDisk at a time; close every connection opened through it before
// it goes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/FileSystem.hpp"

namespace testsupport {

class SimulatedDisk : public engine::FileSystem {
public:
    struct Op {
        enum class Kind { Create, Write, Truncate, Sync, Delete, DirSync, Rename, Link };
        Kind kind = Kind::Write;
        std::string name;
        std::int64_t offset = 0; // a write's place; a truncation's new size
        std::string data;        // a write's bytes; a rename's or a link's new name
    };
    // File name → bytes; a file that is not there has no entry.
    using Files = std::map<std::string, std::string>;

    SimulatedDisk();
    ~SimulatedDisk() override;
    SimulatedDisk(const SimulatedDisk&) = delete;
    SimulatedDisk& operator=(const SimulatedDisk&) = delete;

    // A full disk refuses every write with SQLITE_FULL (nothing is written).
    void setFull(bool full) { m_full = full; }
    // File and directory syncs so far.
    [[nodiscard]] std::size_t syncCount() const { return m_syncs; }
    [[nodiscard]] const std::vector<Op>& ops() const { return m_ops; }

    // What the disk holds after a power cut once the first `opCount`
    // operations of `ops` had run: each file as it was at its last sync plus,
    // chosen by `random`, none, a prefix (its next write torn at a sector
    // boundary) or a random part of its later changes; and the directory as
    // it was at its last sync plus a prefix of its later changes.
    // `initial`: the files there before the record began, all synced.
    [[nodiscard]] static Files powerCut(const std::vector<Op>& ops, std::size_t opCount,
                                        std::mt19937_64& random, const Files& initial = {});
    // What the disk holds when the process was killed once the first
    // `opCount` operations had run: every one of them, synced or not.
    [[nodiscard]] static Files afterKill(const std::vector<Op>& ops, std::size_t opCount,
                                         const Files& initial = {});
    // The files of `dir`, as `initial` for a record of it.
    [[nodiscard]] static Files filesIn(const std::string& dir);
    // Puts `files` in `dir` (emptied first).
    static void restore(const Files& files, const std::string& dir);

    // The engine's file operations, recorded.
    std::error_code writeSynced(const std::string& path, std::string_view bytes) override;
    std::error_code rename(const std::string& from, const std::string& to) override;
    std::error_code link(const std::string& from, const std::string& to) override;
    std::error_code remove(const std::string& path) override;
    std::error_code syncDirectoryOf(const std::string& path) override;

    // Called by the VFS.
    void record(Op op);
    void countSync() { ++m_syncs; }
    [[nodiscard]] bool isFull() const { return m_full; }

private:
    engine::FileSystem* m_previous = nullptr;
    std::vector<Op> m_ops;
    std::size_t m_syncs = 0;
    bool m_full = false;
};

} // namespace testsupport
