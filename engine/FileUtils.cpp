/*
 * Finds resource files, reads them whole and supplies a directory to write to. The readers and the
 * existence check go through fullPathForFilename, so they agree on which file a name means. The
 * root, search paths and writable directory are plain shared state of one instance, with no
 * locking. Lookups are not cached, so a changed root or search path counts from the next call.
 */
#include "engine/FileUtils.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Application.hpp"
#include "engine/Log.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;

// "data" becomes "data/", while an empty string stays empty; setWritablePath relies on that to
// bring back the default.
std::string withTrailingSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

// Joins path pieces, skipping empty ones; an empty root means the current
// directory, so the result stays relative then.
std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    return withTrailingSlash(a) + b;
}

// What std::filesystem::is_regular_file answers, without taking the path
// apart first: every sound effect that plays looks for its file.
bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A relative or unset HOME falls through to the user database, and the current directory is the
// last resort.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return ".";
}

std::string defaultWritablePath() {
    const std::string& name = Application::getName();
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return withTrailingSlash(xdg) + name + "/";
    }
    return homeDirectory() + "/.local/share/" + name + "/";
}

} // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

void FileUtils::setResourceRoot(const std::string& dir) {
    m_root = dir;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    m_searchPaths = paths;
}

// The first match wins. With root "res", search path "hd" and name "a.png", it tries
// "res/hd/a.png" and then "res/a.png". Directories do not count as matches.
std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) {
        return {};
    }
    if (name.front() == '/') {
        return isRegularFile(name) ? name : std::string();
    }
    for (const std::string& searchPath : m_searchPaths) {
        std::string candidate = joinPath(joinPath(m_root, searchPath), name);
        if (isRegularFile(candidate)) {
            return candidate;
        }
    }
    std::string candidate = joinPath(m_root, name);
    return isRegularFile(candidate) ? candidate : std::string();
}

bool FileUtils::isFileExist(const std::string& name) const {
    return !fullPathForFilename(name).empty();
}

std::optional<std::vector<unsigned char>> FileUtils::getFileData(const std::string& name) const {
    const std::string path = fullPathForFilename(name);
    if (path.empty()) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // An empty file gives an empty vector, which callers can tell from the nullopt of a failure.
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return data;
}

std::optional<std::string> FileUtils::getStringFromFile(const std::string& name) const {
    auto data = getFileData(name);
    if (!data) {
        return std::nullopt;
    }
    // The bytes are copied unchanged, zero bytes included.
    return std::string(data->begin(), data->end());
}

std::string FileUtils::getWritablePath() const {
    // The default is worked out on each call, so it follows the current application name and
    // environment.
    std::string dir = m_writable.empty() ? defaultWritablePath() : m_writable;
    std::error_code error;
    // The error_code overload reports failure without throwing, and a directory that already
    // exists is no error. After a failure the path is still returned, so the caller's own file
    // access will fail.
    fs::create_directories(dir, error);
    if (error && !m_writableFailureLogged) {
        m_writableFailureLogged = true;
        Log::print("cannot create writable directory %s: %s", dir.c_str(), error.message().c_str());
    }
    return dir;
}

void FileUtils::setWritablePath(const std::string& dir) {
    m_writable = withTrailingSlash(dir);
    // The failure is logged once per directory setting; a new setting may log again.
    m_writableFailureLogged = false;
}

} // namespace engine
