/*
 * Ties a uniquely named directory to an object's lifetime, and separately offers a blocking loop
 * that writes a whole string to a descriptor.
 */
#include "desktop/lab/ScratchDir.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& within, const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = !within.empty()                   ? fs::path(within)
                          : tmp && *tmp                     ? fs::path(tmp)
                          : ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                            : fs::temp_directory_path();
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string.
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error code, remove_all reports filesystem failures there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

bool ScratchDir::writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (n <= 0)
            return false;
        // If 4 of 10 bytes went out, the next write starts at offset 4 with 6 left.
        done += static_cast<std::size_t>(n);
    }
    return true;
}
