#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace engine {

// The few file operations whose order decides what survives a crash or a
// power cut: a whole file written and synced, renames and links, removals,
// and the sync that makes a directory's changes last. Everything that must
// be durable goes through the one instance in use, so that tests can put a
// disk of their own beneath it (as SQLite's VFS lets them do for the store).
// The default instance is the system's; a replacement must outlive its use.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The instance in use.
    static FileSystem& get();
    // Puts `replacement` in use (nullptr: the system's own again); returns
    // the one it replaces.
    static FileSystem* set(FileSystem* replacement);

    // Creates or replaces `path` with `bytes` and syncs its data before
    // returning; the name itself lasts only once the directory is synced.
    [[nodiscard]] virtual std::error_code writeSynced(const std::string& path,
                                                      std::string_view bytes);
    // Replaces `to` by `from` in one step (POSIX rename).
    [[nodiscard]] virtual std::error_code rename(const std::string& from, const std::string& to);
    // A second name `to` for the file `from` (a hard link; fails if `to` exists).
    [[nodiscard]] virtual std::error_code link(const std::string& from, const std::string& to);
    [[nodiscard]] virtual std::error_code remove(const std::string& path);
    // Makes the creations, renames and removals in `path`'s directory last.
    [[nodiscard]] virtual std::error_code syncDirectoryOf(const std::string& path);
};

} // namespace engine
