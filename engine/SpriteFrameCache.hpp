#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/RefPtr.hpp"
#include "engine/SpriteFrame.hpp"

namespace engine {

// Frames of sprite sheets, by frame name. Sheets are ".plist" files in the XML
// property-list format (a "frames" dictionary of frame dictionaries with
// "frame"/"textureRect", "rotated"/"textureRotated", "offset"/"spriteOffset",
// "sourceSize"/"spriteSourceSize"; "metadata" names the texture file, else the
// plist's name with ".png"). A sheet that is missing or unreadable logs one line
// and adds nothing: its frames then come from the placeholder provider.
// Adding or dropping frames empties the AnimationCache, whose animations hold
// frames of this cache.
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // Loads a sheet once; a second call with the same file does nothing.
    void addSpriteFramesWithFile(const std::string& plist);
    // The named frame; a missing name gives a placeholder frame (sized by the
    // provider, 0 × 0 without one), logged once per name. Never null.
    RefPtr<SpriteFrame> getSpriteFrameByName(const std::string& name);
    [[nodiscard]] bool hasSpriteFrame(const std::string& name) const;
    // How many frame names were asked for and not found (each a placeholder).
    [[nodiscard]] std::size_t getMissingCount() const { return m_reportedMissing.size(); }
    // Drops frames that only the cache holds (and forgets their sheets).
    void removeUnusedSpriteFrames();
    void removeSpriteFrames();

private:
    bool loadSheet(const std::string& plist);
    std::map<std::string, RefPtr<SpriteFrame>> m_frames;
    std::set<std::string> m_loadedSheets;
    std::set<std::string> m_reportedMissing;
    std::map<std::string, std::string> m_sheetOfFrame; // frame name → the sheet it came from
};

} // namespace engine
