/*
 * Wraps the POSIX calls behind durable file changes in one replaceable object, and reports
 * failures as error codes made from errno, an empty code meaning success. For a lasting
 * replacement a caller writes a temporary file with writeSynced(), renames it over the old one,
 * then calls syncDirectoryOf().
 */
#include "engine/FileSystem.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace engine {

namespace {

FileSystem g_system;
// Never null, since set() turns null into g_system; get() relies on that.
FileSystem* g_inUse = &g_system;

// Call it right after the failing call, before anything else can change errno.
std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Closes the descriptor on every path out, keeping the first error.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    // close() reports write-back errors some file systems keep until then.
    [[nodiscard]] std::error_code close() {
        const int fd = m_fd;
        // Cleared first, so the destructor does not close the same number again, which might by
        // then belong to another file.
        m_fd = -1;
        return ::close(fd) == 0 ? std::error_code{} : lastError();
    }

private:
    int m_fd;
};

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write() may take only part: if 4 of 10 bytes go out, the loop goes on with the other 6.
        // An interrupted call is simply repeated.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

FileSystem& FileSystem::get() {
    return *g_inUse;
}

FileSystem* FileSystem::set(FileSystem* replacement) {
    FileSystem* const previous = g_inUse;
    g_inUse = replacement != nullptr ? replacement : &g_system;
    return previous;
}

std::error_code FileSystem::writeSynced(const std::string& path, std::string_view bytes) {
    // O_NOFOLLOW: a link planted at the name is never written through.
    Descriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (file.get() < 0) {
        return lastError();
    }
    if (const std::error_code error = writeAll(file.get(), bytes)) {
        return error;
    }
    if (::fsync(file.get()) != 0) {
        // The error is read before the Descriptor's destructor closes the file, so that close
        // cannot overwrite errno.
        return lastError();
    }
    return file.close();
}

std::error_code FileSystem::rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
}

std::error_code FileSystem::link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? std::error_code{} : lastError();
}

// A missing file comes back as an error, not as success.
std::error_code FileSystem::remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? std::error_code{} : lastError();
}

std::error_code FileSystem::syncDirectoryOf(const std::string& path) {
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // A bare name such as "save.dat" has no parent part; its directory is the working directory.
    if (dir.empty()) {
        dir = ".";
    }
    Descriptor directory(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        return lastError();
    }
    if (::fsync(directory.get()) != 0) {
        return lastError();
    }
    return directory.close();
}

} // namespace engine
