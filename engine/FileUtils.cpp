/*
 * Turns resource names into paths that can be read, and decides where the program may write.
 * Reading takes two steps: fullPathForFilename() looks a name up, and getFileDataAt() reads the
 * result from the disk or the asset source. Each setter that affects lookup raises m_revision, so
 * callers that keep found paths can tell when to look again.
 */
#include "engine/FileUtils.hpp"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

#include "engine/Application.hpp"
#include "engine/Log.hpp"

namespace engine {

namespace {

namespace fs = std::filesystem;

std::string withTrailingSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

std::string homeDirectory() {
    // A relative or unset HOME is passed over for the password database, and the working directory
    // is the last resort.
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
    // With XDG_DATA_HOME as /data and the name Game this gives /data/Game/. A relative value is
    // ignored.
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
    m_folders.setRoot(dir);
    ++m_revision;
}

void FileUtils::setAssetSource(std::unique_ptr<AssetSource> source) {
    m_hostSource = std::move(source);
    ++m_revision;
}

const AssetSource& FileUtils::source() const {
    if (m_hostSource) {
        return *m_hostSource;
    }
    return m_folders;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    m_searchPaths = paths;
    ++m_revision;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) {
        return {};
    }
    // Absolute names skip both the search paths and the host's source.
    if (name.front() == '/') {
        return FolderAssetSource::isRegularFile(name) ? name : std::string();
    }
    const AssetSource& assets = source();
    for (const std::string& searchPath : m_searchPaths) {
        // The first hit wins: with search paths "hd" and "sd", "a.png" is tried as hd/a.png, then
        // sd/a.png, then a.png.
        std::string found = assets.find(FolderAssetSource::joinPath(searchPath, name));
        if (!found.empty()) {
            return found;
        }
    }
    return assets.find(name);
}

bool FileUtils::isFileExist(const std::string& name) const {
    return !fullPathForFilename(name).empty();
}

std::optional<std::vector<unsigned char>> FileUtils::getFileData(const std::string& name) const {
    return getFileDataAt(fullPathForFilename(name));
}

std::optional<std::vector<unsigned char>>
FileUtils::getFileDataAt(const std::string& fullPath) const {
    // An empty path is how the lookup reports a missing file, so getFileData() needs no check of
    // its own.
    if (fullPath.empty()) {
        return std::nullopt;
    }
    // Files found under an absolute resource root are read here too.
    if (fullPath.front() == '/') {
        return FolderAssetSource::readFile(fullPath);
    }
    return source().read(fullPath);
}

std::optional<std::string> FileUtils::getStringFromFile(const std::string& name) const {
    auto data = getFileData(name);
    if (!data) {
        return std::nullopt;
    }
    // The bytes are copied unchanged, zeros and line ends included.
    return std::string(data->begin(), data->end());
}

std::string FileUtils::getWritablePath() const {
    // An empty m_writable means "no folder" when the host set it, and "use the default" otherwise.
    if (m_hostGivesWritable && m_writable.empty()) {
        return {};
    }
    std::string dir = m_writable.empty() ? defaultWritablePath() : m_writable;
    std::error_code error;
    // Runs on each call and is no error when the directory exists. After a failure the path is
    // still returned, and the message is logged once until a setter clears the flag.
    fs::create_directories(dir, error);
    if (error && !m_writableFailureLogged) {
        m_writableFailureLogged = true;
        Log::print("cannot create writable directory %s: %s", dir.c_str(), error.message().c_str());
    }
    return dir;
}

void FileUtils::setWritablePath(const std::string& dir) {
    // An empty dir stays empty here, which brings the default back.
    m_writable = withTrailingSlash(dir);
    m_hostGivesWritable = false;
    m_writableFailureLogged = false;
}

void FileUtils::setHostWritablePath(const std::string& dir) {
    // A relative folder would land wherever the process happens to run.
    m_writable = !dir.empty() && dir.front() == '/' ? withTrailingSlash(dir) : std::string();
    // Set even for a refused folder, so that getWritablePath() does not fall back to the default.
    m_hostGivesWritable = true;
    m_writableFailureLogged = false;
    if (m_writable.empty()) {
        Log::print("no writable folder from the host (%s): nothing is saved in this run",
                   dir.empty() ? "none given" : dir.c_str());
    }
}

} // namespace engine
