/*
 * Wraps SQLite's default VFS and the engine's file operations, and appends each change that
 * succeeded to one ordered record. SQLite's calls arrive through C callbacks that find the live
 * disk in a global, the engine's through virtual overrides; both end in record(). Replaying is
 * separate and touches no real file: replay() rebuilds contents and directory from a record,
 * keeping what was synced apart from what came later. A power cut then draws at random from the
 * later changes, while a kill keeps all of them. A test can write the result out with restore()
 * and open it again.
 */
#include "tests/support/SimulatedDisk.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace testsupport {

namespace {

using Kind = SimulatedDisk::Op::Kind;

// The VFS callbacks are plain functions without an object, so they reach the record, the sync
// count and the full flag through this pointer.
SimulatedDisk* g_disk = nullptr;
// The default VFS as it was before ours took its place; the callbacks forward to it.
sqlite3_vfs* g_real = nullptr;
// Static because SQLite keeps the pointer it was registered with and does not copy the struct.
sqlite3_vfs g_vfs;

// Our part of an open file; the real VFS's part follows it in the same
// block, which SQLite allocates at szOsFile bytes.
struct DiskFile {
    // Must stay the first member: SQLite hands back a sqlite3_file pointer, and disk() casts it to
    // the whole struct.
    sqlite3_file base;
    sqlite3_file* real;
    // The name without its directory, as the record uses it; empty for a file that SQLite opens
    // without a name.
    char name[256];
    bool syncsDirectoryOnFirstSync;
};

// Our size rounded up to a multiple of 16, so that the real VFS's part starts aligned: 280 bytes
// would give 288.
constexpr int kRealOffset = (sizeof(DiskFile) + 15) / 16 * 16;

DiskFile* disk(sqlite3_file* file) {
    return reinterpret_cast<DiskFile*>(file);
}

sqlite3_file* real(sqlite3_file* file) {
    return disk(file)->real;
}

// The part after the last slash, or the whole path when it has none: "saves/a.db" gives "a.db".
std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void record(Kind kind, std::string name, std::int64_t offset = 0, std::string data = {}) {
    g_disk->record(SimulatedDisk::Op{kind, std::move(name), offset, std::move(data)});
}

// [file methods] ----------------------------------------------------------------

int fileClose(sqlite3_file* file) {
    return real(file)->pMethods->xClose(real(file));
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

// The full disk is checked before the real write, so a refused write changes neither the file nor
// the record. The bytes are copied into the record because SQLite's buffer is only lent for the
// call.
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    if (g_disk->isFull()) {
        return SQLITE_FULL;
    }
    const int rc = real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
    if (rc == SQLITE_OK) {
        record(Kind::Write, disk(file)->name, offset,
               std::string(static_cast<const char*>(buffer), static_cast<std::size_t>(amount)));
    }
    return rc;
}

// The new size travels in the operation's offset field, and its data stays empty.
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    const int rc = real(file)->pMethods->xTruncate(real(file), size);
    if (rc == SQLITE_OK) {
        record(Kind::Truncate, disk(file)->name, size);
    }
    return rc;
}

// A failed sync is neither counted nor recorded, so a replay still treats the changes before it as
// unsynced.
int fileSync(sqlite3_file* file, int flags) {
    const int rc = real(file)->pMethods->xSync(real(file), flags);
    if (rc != SQLITE_OK) {
        return rc;
    }
    g_disk->countSync();
    record(Kind::Sync, disk(file)->name);
    // The directory sync is recorded once per opened file and after the file's own sync, so a cut
    // between the two can keep the contents and still lose the name.
    if (disk(file)->syncsDirectoryOnFirstSync) {
        disk(file)->syncsDirectoryOnFirstSync = false;
        g_disk->countSync();
        record(Kind::DirSync, {});
    }
    return rc;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return real(file)->pMethods->xFileSize(real(file), size);
}

int fileLock(sqlite3_file* file, int level) {
    return real(file)->pMethods->xLock(real(file), level);
}

int fileUnlock(sqlite3_file* file, int level) {
    return real(file)->pMethods->xUnlock(real(file), level);
}

int fileCheckReservedLock(sqlite3_file* file, int* result) {
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}

int fileControl(sqlite3_file* file, int op, void* argument) {
    return real(file)->pMethods->xFileControl(real(file), op, argument);
}

int fileSectorSize(sqlite3_file* file) {
    return real(file)->pMethods->xSectorSize(real(file));
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, memory);
}

int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}

void fileShmBarrier(sqlite3_file* file) {
    real(file)->pMethods->xShmBarrier(real(file));
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pointer) {
    return real(file)->pMethods->xFetch(real(file), offset, amount, pointer);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
    return real(file)->pMethods->xUnfetch(real(file), offset, pointer);
}

// Version 3 of the table includes the shared-memory and fetch methods. They are forwarded without
// a check of their own, which is why vfsOpen asserts the real file's version. Shared-memory calls
// are not recorded.
const sqlite3_io_methods kFileMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

// [vfs methods] -----------------------------------------------------------------

// The unix VFS syncs the directory after the first sync of a journal or
// log it opened with SQLITE_OPEN_CREATE.
bool syncsDirectory(int flags) {
    const int type =
        flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL);
    // Both conditions count: a write-ahead log opened with the create flag gives true, a main
    // database opened with it gives false.
    return (flags & SQLITE_OPEN_CREATE) != 0 && type != 0;
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    DiskFile* ours = disk(file);
    // The real VFS opens its file in the second part of the same block, so there is nothing extra
    // to allocate or free.
    ours->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
    ours->name[0] = '\0';
    ours->syncsDirectoryOnFirstSync = false;
    // Asked before xOpen, which may create the file; afterwards it could no longer be told whether
    // a Create belongs in the record.
    const bool existed = name != nullptr && ::access(name, F_OK) == 0;
    const int rc = g_real->xOpen(g_real, name, ours->real, flags, outFlags);
    if (rc != SQLITE_OK || ours->real->pMethods == nullptr) {
        // A null method table tells SQLite that there is no open file here to close.
        file->pMethods = nullptr;
        return rc;
    }
    assert(ours->real->pMethods->iVersion >= 3);
    file->pMethods = &kFileMethods;
    if (name != nullptr) {
        const std::string base = baseName(name);
        // strncpy writes no terminator when the name fills the space, so the last byte is set by
        // hand; a name over 255 bytes is cut.
        std::strncpy(ours->name, base.c_str(), sizeof ours->name - 1);
        ours->name[sizeof ours->name - 1] = '\0';
        ours->syncsDirectoryOnFirstSync = syncsDirectory(flags);
        if (!existed) {
            record(Kind::Create, ours->name);
        }
    }
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    const int rc = g_real->xDelete(g_real, name, syncDir);
    if (rc == SQLITE_OK) {
        record(Kind::Delete, baseName(name));
        // With syncDir set the real VFS has synced the directory as well, so the record gets a
        // DirSync right after the Delete, and a cut past both cannot bring the file back.
        if (syncDir != 0) {
            g_disk->countSync();
            record(Kind::DirSync, {});
        }
    }
    return rc;
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    return g_real->xAccess(g_real, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real->xFullPathname(g_real, name, size, out);
}

void* vfsDlOpen(sqlite3_vfs*, const char* name) {
    return g_real->xDlOpen(g_real, name);
}

void vfsDlError(sqlite3_vfs*, int size, char* message) {
    g_real->xDlError(g_real, size, message);
}

void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_real->xDlSym(g_real, handle, symbol);
}

void vfsDlClose(sqlite3_vfs*, void* handle) {
    g_real->xDlClose(g_real, handle);
}

int vfsRandomness(sqlite3_vfs*, int size, char* out) {
    return g_real->xRandomness(g_real, size, out);
}

int vfsSleep(sqlite3_vfs*, int microseconds) {
    return g_real->xSleep(g_real, microseconds);
}

int vfsCurrentTime(sqlite3_vfs*, double* now) {
    return g_real->xCurrentTime(g_real, now);
}

int vfsGetLastError(sqlite3_vfs*, int size, char* message) {
    return g_real->xGetLastError(g_real, size, message);
}

int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return g_real->xCurrentTimeInt64(g_real, now);
}

// [power cut] -------------------------------------------------------------------

constexpr std::size_t kSector = 512;

// A file as the disk knows it: its bytes at its last sync, and the changes
// since, as indexes into the record.
struct StoredFile {
    // What the file holds if none of its later changes reached the disk.
    std::string synced;
    // In the order they ran; the bytes themselves stay in the record.
    std::vector<std::size_t> unsynced;
};

// A change of the directory, made in one step (a rename moves one name to
// another at once): each name now names a file, or nothing.
using EntryChange = std::vector<std::pair<std::string, std::optional<std::size_t>>>;

// Applies the first `length` bytes of a write, which may be fewer than it has when the write is
// torn. A truncation ignores `length` and resizes to its offset, filling with zeros if that is
// longer.
void apply(std::string& bytes, const SimulatedDisk::Op& op, std::size_t length) {
    const auto offset = static_cast<std::size_t>(op.offset);
    if (op.kind == Kind::Truncate) {
        bytes.resize(offset);
        return;
    }
    // A write past the end leaves a gap of zeros: 50 bytes at offset 200 of a 100-byte file give
    // 250 bytes, of which 100 to 199 are zero.
    if (bytes.size() < offset + length) {
        bytes.resize(offset + length, '\0');
    }
    bytes.replace(offset, length, op.data, 0, length);
}

std::string afterCut(const StoredFile& file, const std::vector<SimulatedDisk::Op>& ops,
                     std::mt19937_64& random) {
    std::string bytes = file.synced;
    const std::size_t n = file.unsynced.size();
    // The three outcomes are equally likely, and each starts from the last synced bytes.
    switch (std::uniform_int_distribution<int>(0, 2)(random)) {
    case 0: // nothing since the sync reached the disk
        break;
    case 1: { // the first few did, and the next one in part
        // The range includes n, so every later change may have reached the disk, in which case
        // there is no next one to tear.
        const std::size_t kept = std::uniform_int_distribution<std::size_t>(0, n)(random);
        for (std::size_t k = 0; k < kept; ++k) {
            const auto& op = ops[file.unsynced[k]];
            apply(bytes, op, op.data.size());
        }
        // Only a write can be torn; a truncation that is next in line is left out whole.
        if (kept < n && ops[file.unsynced[kept]].kind == Kind::Write) {
            const auto& op = ops[file.unsynced[kept]];
            // Rounded up: 1300 bytes make 3 sectors, so 1 or 2 of them survive, that is 512 or
            // 1024 bytes. A write within one sector cannot be torn and is left out.
            const std::size_t sectors = (op.data.size() + kSector - 1) / kSector;
            if (sectors > 1) {
                const std::size_t torn =
                    std::uniform_int_distribution<std::size_t>(1, sectors - 1)(random);
                apply(bytes, op, torn * kSector);
            }
        }
        break;
    }
    default: // any of them did, in order
        for (const std::size_t index : file.unsynced) {
            // One coin toss per change, so a later write may be there without an earlier one, as
            // when a disk reorders its cache. Those that are kept still overlap in the order they
            // ran.
            if (std::uniform_int_distribution<int>(0, 1)(random) == 1) {
                apply(bytes, ops[index], ops[index].data.size());
            }
        }
        break;
    }
    return bytes;
}

} // namespace

SimulatedDisk::SimulatedDisk() {
    assert(g_disk == nullptr);
    // SQLite registers its built-in VFSes here, so this has to come before the lookup of the
    // default one.
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    g_disk = this;
    // Cleared for each disk, since an earlier one in the same process leaves its values and
    // SQLite's list link behind. Fields not set below stay null.
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 3;
    // SQLite allocates this much per open file: our part with its padding, then the real VFS's
    // part.
    g_vfs.szOsFile = kRealOffset + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "simulated-disk";
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    g_vfs.xFullPathname = vfsFullPathname;
    g_vfs.xDlOpen = vfsDlOpen;
    g_vfs.xDlError = vfsDlError;
    g_vfs.xDlSym = vfsDlSym;
    g_vfs.xDlClose = vfsDlClose;
    g_vfs.xRandomness = vfsRandomness;
    g_vfs.xSleep = vfsSleep;
    g_vfs.xCurrentTime = vfsCurrentTime;
    g_vfs.xGetLastError = vfsGetLastError;
    g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // The 1 makes it the default, so connections opened without naming a VFS use it.
    sqlite3_vfs_register(&g_vfs, 1);
    m_previous = engine::FileSystem::set(this);
}

// Both hooks are taken out before g_disk is cleared, because the callbacks use that pointer
// unchecked. Registering the real VFS again makes it the default once more.
SimulatedDisk::~SimulatedDisk() {
    engine::FileSystem::set(m_previous);
    sqlite3_vfs_unregister(&g_vfs);
    sqlite3_vfs_register(g_real, 1);
    g_disk = nullptr;
}

void SimulatedDisk::record(Op op) {
    m_ops.push_back(std::move(op));
}

namespace {

// The record replayed up to `opCount`: after a power cut when `random` is
// given, after a kill (everything that ran is there) when it is not.
SimulatedDisk::Files replay(const std::vector<SimulatedDisk::Op>& ops, std::size_t opCount,
                            std::mt19937_64* random, const SimulatedDisk::Files& initial) {
    // Contents live apart from names, as inodes do. Entries are never removed, so an index stays
    // valid and a deleted or replaced file can return when a cut undoes the directory change.
    std::vector<StoredFile> files;
    // The directory as running programs see it, with every change so far.
    std::map<std::string, std::size_t> current;
    std::map<std::string, std::size_t> synced; // the directory at its last sync
    std::vector<EntryChange> changes;          // since then
    // Entered in both maps, so no cut can take these names away.
    for (const auto& [name, bytes] : initial) {
        files.push_back(StoredFile{bytes, {}});
        current[name] = synced[name] = files.size() - 1;
    }
    // Gives an index rather than a reference, since adding a file may move the vector's elements.
    const auto fileNamed = [&](const std::string& name) {
        // A file from before the record began counts as synced, empty.
        if (const auto found = current.find(name); found != current.end()) {
            return found->second;
        }
        files.emplace_back();
        current[name] = synced[name] = files.size() - 1;
        return files.size() - 1;
    };
    // Takes effect in the current directory at once and waits in `changes` until the next DirSync.
    const auto change = [&](EntryChange entries) {
        for (const auto& [name, file] : entries) {
            if (file) {
                current[name] = *file;
            } else {
                current.erase(name);
            }
        }
        changes.push_back(std::move(entries));
    };
    // An `opCount` beyond the end replays the whole record.
    for (std::size_t k = 0; k < opCount && k < ops.size(); ++k) {
        const SimulatedDisk::Op& op = ops[k];
        switch (op.kind) {
        case Kind::Create:
            // Always a new file, so a name used again after a deletion does not touch the old
            // file's contents.
            files.emplace_back();
            change({{op.name, files.size() - 1}});
            break;
        case Kind::Write:
        case Kind::Truncate:
            files[fileNamed(op.name)].unsynced.push_back(k);
            break;
        case Kind::Sync: {
            // Folds the waiting changes into the synced bytes. The name is not settled by this: a
            // new file that was synced can still vanish until a DirSync follows.
            StoredFile& file = files[fileNamed(op.name)];
            for (const std::size_t index : file.unsynced) {
                apply(file.synced, ops[index], ops[index].data.size());
            }
            file.unsynced.clear();
            break;
        }
        case Kind::Delete:
            // A name the replay has not met has no entry to take away, so its deletion is skipped.
            if (current.count(op.name) != 0) {
                change({{op.name, std::nullopt}});
            }
            break;
        case Kind::Rename:
            // Both names go into one change, so after a cut "a.tmp" renamed to "a" is found under
            // the old name or the new one, not under both or neither. If "a" existed, undoing the
            // rename brings its former contents back.
            change({{op.data, fileNamed(op.name)}, {op.name, std::nullopt}});
            break;
        case Kind::Link:
            // Both names now share one index, so a later write through either belongs to the same
            // file.
            change({{op.data, fileNamed(op.name)}});
            break;
        case Kind::DirSync:
            // Settles the names only; file contents keep their unsynced changes.
            synced = current;
            changes.clear();
            break;
        }
    }
    SimulatedDisk::Files result;
    // After a kill the system still holds everything written, so the current directory is used and
    // all waiting changes are applied in order.
    if (random == nullptr) {
        for (const auto& [name, index] : current) {
            std::string bytes = files[index].synced;
            for (const std::size_t op : files[index].unsynced) {
                apply(bytes, ops[op], ops[op].data.size());
            }
            result[name] = bytes;
        }
        return result;
    }
    std::map<std::string, std::size_t> directory = synced;
    // Directory changes survive as a prefix, unlike file changes: with 3 waiting, the first 0, 1,
    // 2 or 3 are kept, and a later one is never there without those before it.
    const std::size_t kept = std::uniform_int_distribution<std::size_t>(0, changes.size())(*random);
    for (std::size_t k = 0; k < kept; ++k) {
        for (const auto& [name, file] : changes[k]) {
            if (file) {
                directory[name] = *file;
            } else {
                directory.erase(name);
            }
        }
    }
    // Contents are drawn apart from the directory, so a new file's name may survive while its
    // bytes do not, which leaves it empty. The map's fixed order makes equal generator states give
    // equal results.
    for (const auto& [name, index] : directory) {
        result[name] = afterCut(files[index], ops, *random);
    }
    return result;
}

} // namespace

SimulatedDisk::Files SimulatedDisk::powerCut(const std::vector<Op>& ops, std::size_t opCount,
                                             std::mt19937_64& random, const Files& initial) {
    return replay(ops, opCount, &random, initial);
}

SimulatedDisk::Files SimulatedDisk::afterKill(const std::vector<Op>& ops, std::size_t opCount,
                                              const Files& initial) {
    return replay(ops, opCount, nullptr, initial);
}

// Subdirectories are not entered and have no entry in the result.
SimulatedDisk::Files SimulatedDisk::filesIn(const std::string& dir) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}

// Removes subdirectories too, not only the files that filesIn would list.
void SimulatedDisk::restore(const Files& files, const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::filesystem::remove_all(entry.path());
    }
    for (const auto& [name, bytes] : files) {
        // The temporary stream closes at the end of the statement, so each file is written out
        // before the next begins.
        std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << bytes;
    }
}

std::error_code SimulatedDisk::writeSynced(const std::string& path, std::string_view bytes) {
    // Refused before the real file is touched, with the error a full disk gives.
    if (m_full) {
        return {ENOSPC, std::generic_category()};
    }
    // Has to be asked before the write, which creates a missing file.
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    const std::error_code error = engine::FileSystem::writeSynced(path, bytes);
    if (!error) {
        const std::string name = baseName(path.c_str());
        // One call becomes three operations, so a replay can stop between them. Replacing 9 bytes
        // with 5 gives a Truncate to 0, a Write of 5 at 0 and a Sync; a cut before the Sync may
        // leave the old 9 bytes, an empty file or the new 5.
        record(existed ? Op{Kind::Truncate, name, 0, {}} : Op{Kind::Create, name, 0, {}});
        record(Op{Kind::Write, name, 0, std::string(bytes)});
        countSync();
        record(Op{Kind::Sync, name, 0, {}});
    }
    return error;
}

std::error_code SimulatedDisk::rename(const std::string& from, const std::string& to) {
    const std::error_code error = engine::FileSystem::rename(from, to);
    if (!error) {
        // The old name goes in `name` and the new one in `data`, where replay() looks for it.
        record(Op{Kind::Rename, baseName(from.c_str()), 0, baseName(to.c_str())});
    }
    return error;
}

std::error_code SimulatedDisk::link(const std::string& from, const std::string& to) {
    const std::error_code error = engine::FileSystem::link(from, to);
    if (!error) {
        record(Op{Kind::Link, baseName(from.c_str()), 0, baseName(to.c_str())});
    }
    return error;
}

std::error_code SimulatedDisk::remove(const std::string& path) {
    const std::error_code error = engine::FileSystem::remove(path);
    if (!error) {
        record(Op{Kind::Delete, baseName(path.c_str()), 0, {}});
    }
    return error;
}

std::error_code SimulatedDisk::syncDirectoryOf(const std::string& path) {
    const std::error_code error = engine::FileSystem::syncDirectoryOf(path);
    // Recorded only on success: a DirSync in the record makes all earlier directory changes
    // permanent for the replay.
    if (!error) {
        countSync();
        record(Op{Kind::DirSync, {}, 0, {}});
    }
    return error;
}

} // namespace testsupport
