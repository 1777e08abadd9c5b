#pragma once

#include <string>

namespace testsupport {

// A scratch directory for one test, removed with everything in it when the
// object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::string file(const std::string& name) const { return m_path + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    // Everything in it removed, the directory itself kept.
    void empty() const;

private:
    std::string m_path;
};

} // namespace testsupport
