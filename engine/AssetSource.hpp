#pragma once

#include <optional>
#include <string>
#include <vector>

namespace engine {

// Where the game's resources (pictures, sheets, sounds, texts) come from: the
// folders of the desktop, or a phone's package, whose assets only the host
// can read. Names are relative ("hd/sounds/S232-03.mp3"); the source answers
// by what it can read a name by, and reads that. Used from the main thread,
// and from any other thread the engine reads on.
class AssetSource {
public:
    virtual ~AssetSource() = default;

    // What `name` is read by (a file path, an asset name), or empty when the
    // source has nothing of that name.
    [[nodiscard]] virtual std::string find(const std::string& name) const = 0;
    // The bytes of what find() gave; nullopt when it cannot be read.
    [[nodiscard]] virtual std::optional<std::vector<unsigned char>>
    read(const std::string& found) const = 0;
};

} // namespace engine
