#pragma once

#include <string>

// A scratch directory of the lab's own, made on construction (empty path()
// when it could not be) and removed with all it holds when the object goes:
// inside `within` when given, else in $TMPDIR when it is set (a cluster's job
// gets its own there), else in memory when the machine offers it, else in
// the system's temporary folder.
class ScratchDir {
public:
    ScratchDir(const std::string& within, const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }

    // All of `text` written to `fd`, through short writes and signals.
    static bool writeAll(int fd, const std::string& text);

private:
    std::string m_path;
};
