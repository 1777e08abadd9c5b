#pragma once

#include <string>

#include "engine/Geometry.hpp"
#include "engine/Ref.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// An image known by name and size. The engine itself never decodes pixels:
// the size comes from the file's header (PNG) and the window backend loads
// the pixels when it draws. A texture whose file is missing is a placeholder:
// its size comes from the placeholder provider, and the renderer draws it
// from its name.
class Texture2D : public Ref {
public:
    Texture2D(std::string name, std::string fullPath, Size size, bool placeholder);

    // The name the game asked for ("3.game/bg_game.png").
    [[nodiscard]] const std::string& getName() const { return m_name; }
    // The resolved file, empty for a placeholder.
    [[nodiscard]] const std::string& getFullPath() const { return m_fullPath; }
    [[nodiscard]] Size getContentSize() const { return m_size; }
    [[nodiscard]] bool isPlaceholder() const { return m_placeholder; }

private:
    std::string m_name;
    std::string m_fullPath;
    Size m_size;
    bool m_placeholder;
};

} // namespace engine
