#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/AssetSource.hpp"

namespace engine {

// Resources as files under a root folder, as the desktop keeps them. An empty
// root is the working directory, and the paths found stay relative then.
class FolderAssetSource : public AssetSource {
public:
    explicit FolderAssetSource(std::string root = {}) : m_root(std::move(root)) {}

    void setRoot(const std::string& root) { m_root = root; }
    [[nodiscard]] const std::string& getRoot() const { return m_root; }

    // The path under the root when it is a regular file.
    [[nodiscard]] std::string find(const std::string& name) const override;
    [[nodiscard]] std::optional<std::vector<unsigned char>>
    read(const std::string& found) const override;

    // `a` and `b` joined by one '/', an empty piece skipped.
    [[nodiscard]] static std::string joinPath(const std::string& a, const std::string& b);
    // What std::filesystem::is_regular_file answers, without taking the path
    // apart first: every sound effect that plays looks for its file.
    [[nodiscard]] static bool isRegularFile(const std::string& path);
    // The whole file, or nullopt when missing or unreadable.
    [[nodiscard]] static std::optional<std::vector<unsigned char>>
    readFile(const std::string& path);

private:
    std::string m_root;
};

} // namespace engine
