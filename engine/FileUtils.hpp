#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/FolderAssetSource.hpp"

namespace engine {

// Resource lookup and the writable directory. A relative name is searched in
// each search path of the asset source, then as it is (the last fallback);
// absolute paths are files, used as they are. The asset source is the
// folders under the resource root unless the host gives one of its own (a
// phone's package).
class FileUtils {
public:
    static FileUtils* getInstance();

    void setResourceRoot(const std::string& dir);
    [[nodiscard]] const std::string& getResourceRoot() const { return m_folders.getRoot(); }
    // The host's own source of resources; null goes back to the folders
    // under the resource root.
    void setAssetSource(std::unique_ptr<AssetSource> source);
    void setSearchPaths(const std::vector<std::string>& paths);
    [[nodiscard]] const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }
    // Changes whenever the root, the source or the search paths do: a path
    // found before may then be wrong. Files are taken not to come and go
    // under a root while it is in use.
    [[nodiscard]] std::uint64_t getRevision() const { return m_revision; }
    // What an existing resource is read by (for the folders, its path), or
    // empty.
    [[nodiscard]] std::string fullPathForFilename(const std::string& name) const;
    [[nodiscard]] bool isFileExist(const std::string& name) const;
    // Whole file, or nullopt when missing or unreadable.
    [[nodiscard]] std::optional<std::vector<unsigned char>>
    getFileData(const std::string& name) const;
    [[nodiscard]] std::optional<std::string> getStringFromFile(const std::string& name) const;
    // The bytes of what fullPathForFilename gave: an absolute path from the
    // disk, anything else from the asset source.
    [[nodiscard]] std::optional<std::vector<unsigned char>>
    getFileDataAt(const std::string& fullPath) const;

    // Ends with "/"; created on first use. The default is $XDG_DATA_HOME/NAME/
    // or ~/.local/share/NAME/, NAME being Application::getName(); an empty
    // dir restores it.
    [[nodiscard]] std::string getWritablePath() const;
    void setWritablePath(const std::string& dir);
    // The folder the host application gives (a phone app's files folder).
    // Once given, nothing is guessed: an empty or relative one means there is
    // none, and getWritablePath() answers empty, so that nothing is written
    // (the store keeps its values in memory). setWritablePath goes back to
    // the desktop's rules.
    void setHostWritablePath(const std::string& dir);

private:
    [[nodiscard]] const AssetSource& source() const;

    FolderAssetSource m_folders;
    std::unique_ptr<AssetSource> m_hostSource;
    std::vector<std::string> m_searchPaths;
    std::uint64_t m_revision = 0;
    std::string m_writable;
    bool m_hostGivesWritable = false;
    mutable bool m_writableFailureLogged = false;
};

} // namespace engine
