#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

// Resource lookup and the writable directory. A relative name is searched in
// each search path under the resource root, then in the resource root itself
// (the last fallback); absolute paths are used as they are.
class FileUtils {
public:
    static FileUtils* getInstance();

    void setResourceRoot(const std::string& dir);
    [[nodiscard]] const std::string& getResourceRoot() const { return m_root; }
    void setSearchPaths(const std::vector<std::string>& paths);
    [[nodiscard]] const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }
    // The resolved path of an existing file, or empty.
    [[nodiscard]] std::string fullPathForFilename(const std::string& name) const;
    [[nodiscard]] bool isFileExist(const std::string& name) const;
    // Whole file, or nullopt when missing or unreadable.
    [[nodiscard]] std::optional<std::vector<unsigned char>>
    getFileData(const std::string& name) const;
    [[nodiscard]] std::optional<std::string> getStringFromFile(const std::string& name) const;

    // Ends with "/"; created on first use. The default is $XDG_DATA_HOME/NAME/
    // or ~/.local/share/NAME/, NAME being Application::getName(); an empty
    // dir restores it.
    [[nodiscard]] std::string getWritablePath() const;
    void setWritablePath(const std::string& dir);

private:
    std::string m_root;
    std::vector<std::string> m_searchPaths;
    std::string m_writable;
    mutable bool m_writableFailureLogged = false;
};

} // namespace engine
