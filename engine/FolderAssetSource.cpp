/*
 * Serves resources from plain files: find() joins the root and the name, and read() takes that
 * joined path as it is, without adding the root again.
 */
#include "engine/FolderAssetSource.hpp"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace engine {

std::string FolderAssetSource::joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    // "img" and "img/" joined with "a.png" both give "img/a.png".
    return a.back() == '/' ? a + b : a + '/' + b;
}

bool FolderAssetSource::isRegularFile(const std::string& path) {
    struct stat status {};
    // stat() follows links, so a link to a regular file counts; a failed call just means no.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::vector<unsigned char>> FolderAssetSource::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // An empty file gives an empty vector, not nullopt.
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return data;
}

std::string FolderAssetSource::find(const std::string& name) const {
    std::string candidate = joinPath(m_root, name);
    return isRegularFile(candidate) ? candidate : std::string();
}

std::optional<std::vector<unsigned char>> FolderAssetSource::read(const std::string& found) const {
    return readFile(found);
}

} // namespace engine
