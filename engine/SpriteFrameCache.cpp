/*
 * Turns XML sprite sheets into named frames and answers lookups by name. A sheet passes from its
 * plist dictionary through readFrame and frameFault, and the frames that pass both enter the map,
 * sharing the sheet's one texture. A name not in the map gets a placeholder frame built on the
 * spot. The cache also remembers which sheets were read and which sheet each frame belongs to, so
 * that dropping a frame lets its sheet be read again. Kept animations are emptied before the map
 * changes, because they hold references to its frames.
 */
#include "engine/SpriteFrameCache.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

#include <pugixml.hpp>

#include "engine/AnimationCache.hpp"
#include "engine/FileUtils.hpp"
#include "engine/Log.hpp"
#include "engine/NumberText.hpp"
#include "engine/PlaceholderProvider.hpp"
#include "engine/TextureCache.hpp"

namespace engine {

namespace {

// --- property-list reading --------------------------------------------------

// The value element that follows <key>name</key> in a <dict>.
pugi::xml_node dictValue(const pugi::xml_node& dict, const char* name) {
    // Keys and values are siblings in a plist dictionary, not parent and child, so the value is
    // whatever node follows the key. An absent name gives a null node, which the readers below
    // turn into an empty text, false or zero.
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key"))
        if (std::string_view(key.child_value()) == name)
            return key.next_sibling();
    return {};
}

// The names are tried in the order given, so the first one wins when a dictionary carries both
// spellings.
pugi::xml_node firstValue(const pugi::xml_node& dict, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (pugi::xml_node value = dictValue(dict, name))
            return value;
    return {};
}

std::string text(const pugi::xml_node& value) {
    return value ? value.child_value() : "";
}

// A plist boolean is the element's own name, <true/> or <false/>, with no text inside.
bool boolean(const pugi::xml_node& value) {
    return value && std::string_view(value.name()) == "true";
}

float number(const pugi::xml_node& value) {
    return value ? NumberText::scanFloat(value.child_value()).value : 0.0f;
}

// The numbers of "{{2,3},{80,81}}" or "{40,41}", in order; braces and spaces
// only separate.
std::vector<float> numbersIn(const std::string& s) {
    std::vector<float> out;
    const char* p = s.c_str();
    while (*p) {
        if (*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9')) {
            const NumberText::Scan scan = NumberText::scanFloat(p);
            // A lone sign or dot starts like a number but scans to nothing; stepping over it keeps
            // the loop from standing still.
            if (scan.length == 0) {
                ++p;
            } else {
                out.push_back(scan.value);
                p += scan.length;
            }
        } else {
            ++p;
        }
    }
    return out;
}

std::optional<Rect> rectFrom(const std::string& s) {
    const auto n = numbersIn(s);
    // The count must match exactly: "{{2,3},{80,81}}" gives origin (2,3) and size 80 × 81, while
    // "{40,41}" gives nothing.
    if (n.size() != 4)
        return std::nullopt;
    return Rect(n[0], n[1], n[2], n[3]);
}

std::optional<Vec2> pairFrom(const std::string& s) {
    const auto n = numbersIn(s);
    if (n.size() != 2)
        return std::nullopt;
    return Vec2(n[0], n[1]);
}

struct FrameData {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

// Both key styles ("frame"/"offset"/"rotated"/"sourceSize" and
// "textureRect"/"spriteOffset"/"textureRotated"/"spriteSourceSize"), and the
// oldest one of plain numbers.
std::optional<FrameData> readFrame(const pugi::xml_node& dict) {
    FrameData f;
    // An "x" key marks the plain-number style. It has no rotation, and a number missing from it
    // reads as zero.
    if (dictValue(dict, "x")) {
        f.rect = Rect(number(dictValue(dict, "x")), number(dictValue(dict, "y")),
                      number(dictValue(dict, "width")), number(dictValue(dict, "height")));
        f.offset = {number(dictValue(dict, "offsetX")), number(dictValue(dict, "offsetY"))};
        f.originalSize = {number(dictValue(dict, "originalWidth")),
                          number(dictValue(dict, "originalHeight"))};
    } else {
        // The rectangle is the one required entry: without four numbers the whole frame is
        // unreadable, whereas a bad offset or source size falls back to a default.
        const auto rect = rectFrom(text(firstValue(dict, {"frame", "textureRect"})));
        if (!rect)
            return std::nullopt;
        f.rect = *rect;
        f.rotated = boolean(firstValue(dict, {"rotated", "textureRotated"}));
        f.offset = pairFrom(text(firstValue(dict, {"offset", "spriteOffset"}))).value_or(Vec2());
        const auto source = pairFrom(text(firstValue(dict, {"sourceSize", "spriteSourceSize"})));
        f.originalSize = source ? Size(source->x, source->y) : Size();
    }
    // Covers an absent source size as well as a zero or negative one. A NaN fails both comparisons
    // and stays, to be refused by frameFault.
    if (f.originalSize.width <= 0 || f.originalSize.height <= 0)
        f.originalSize = f.rect.size;
    return f;
}

// Why the frame's numbers cannot be drawn from `texture`, or nullptr when
// they can: every number finite, no size negative and, when the picture is
// known, the rectangle inside it (turned, on the picture, when rotated).
const char* frameFault(const FrameData& f, const Texture2D& texture) {
    const float numbers[] = {f.rect.origin.x,      f.rect.origin.y,      f.rect.size.width,
                             f.rect.size.height,   f.offset.x,           f.offset.y,
                             f.originalSize.width, f.originalSize.height};
    // This has to come first: comparisons with NaN are false, so a NaN would slip through the
    // range checks below.
    if (!std::all_of(std::begin(numbers), std::end(numbers),
                     [](float n) { return std::isfinite(n); }))
        return "a number that is not finite";
    if (f.rect.size.width < 0 || f.rect.size.height < 0)
        return "a negative size";
    // A placeholder has no real picture to measure against, so the bounds are not checked.
    if (texture.isPlaceholder())
        return nullptr;
    const Size picture = texture.getContentSize();
    // The rectangle keeps its unrotated size, so the sides swap on the picture: a rotated 30 × 50
    // frame at (2,3) covers 50 × 30 there and reaches to (52,33).
    const float width = f.rotated ? f.rect.size.height : f.rect.size.width;
    const float height = f.rotated ? f.rect.size.width : f.rect.size.height;
    if (f.rect.origin.x < 0 || f.rect.origin.y < 0 || f.rect.origin.x + width > picture.width ||
        f.rect.origin.y + height > picture.height)
        return "outside the picture";
    return nullptr;
}

// Keeps the trailing slash so that a file name can be appended directly: "ui/a.plist" gives "ui/",
// and a bare name gives an empty string.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// True for an absolute name or one with a ".." part: it would reach files
// outside the resource root.
bool leavesResourceRoot(const std::string& name) {
    // The name must not be empty, since front() needs a character; textureNameFor returns before
    // calling this with an empty one.
    if (name.front() == '/')
        return true;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        // Compares whole parts between slashes, so "a/../b" matches but "..a/b" does not.
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// For "ui/a.plist", metadata naming "b.png" gives "ui/b.png"; with no usable name there, the
// result is "ui/a.png".
std::string textureNameFor(const std::string& plist, const pugi::xml_node& root) {
    const pugi::xml_node metadata = dictValue(root, "metadata");
    std::string file = metadata
                           ? text(firstValue(metadata, {"textureFileName", "realTextureFileName"}))
                           : std::string();
    const auto dot = plist.rfind('.');
    std::string sameName = (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
    if (file.empty())
        return sameName;
    if (leavesResourceRoot(file)) {
        Log::print("sprite sheet %s: texture %s is outside the resources; using %s", plist.c_str(),
                   file.c_str(), sameName.c_str());
        return sameName;
    }
    return directoryOf(plist) + file;
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    static SpriteFrameCache cache;
    return &cache;
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    // A sheet leaves this set only when frames are removed; after that the same call reads the
    // file again.
    if (m_loadedSheets.count(plist) != 0)
        return;
    // Remembered even when it fails: the log line is written once.
    m_loadedSheets.insert(plist);
    loadSheet(plist);
}

// Both failing exits come before any change, so a bad sheet leaves the frames and the kept
// animations as they were.
bool SpriteFrameCache::loadSheet(const std::string& plist) {
    const auto data = FileUtils::getInstance()->getStringFromFile(plist);
    if (!data) {
        Log::detail("missing sprite sheet: %s", plist.c_str());
        return false;
    }
    pugi::xml_document doc;
    // The nodes are handles into doc, which must outlive root, frames and the loop over them.
    const pugi::xml_node root = doc.load_buffer(data->data(), data->size())
                                    ? doc.child("plist").child("dict")
                                    : pugi::xml_node();
    const pugi::xml_node frames = root ? dictValue(root, "frames") : pugi::xml_node();
    if (!frames || std::string_view(frames.name()) != "dict") {
        Log::print("unreadable sprite sheet: %s", plist.c_str());
        return false;
    }
    // Kept animations may show placeholders for frames of this sheet.
    AnimationCache::getInstance()->removeAllAnimations();
    // Never null: addImage answers with a placeholder when the picture is missing, so the texture
    // can be dereferenced below.
    const RefPtr<Texture2D> texture =
        TextureCache::getInstance()->addImage(textureNameFor(plist, root));
    int skipped = 0;
    for (pugi::xml_node key = frames.child("key"); key; key = key.next_sibling("key")) {
        const std::string name = key.child_value();
        const auto frame = readFrame(key.next_sibling("dict"));
        if (!frame) {
            ++skipped;
            continue;
        }
        // A refused frame gets its own log line and is not counted among the skipped ones.
        if (const char* fault = frameFault(*frame, *texture)) {
            Log::print("sprite sheet %s: frame %s refused, %s: {{%g,%g},{%g,%g}}", plist.c_str(),
                       name.c_str(), fault, frame->rect.origin.x, frame->rect.origin.y,
                       frame->rect.size.width, frame->rect.size.height);
            continue;
        }
        // A name already present keeps its frame, so reading a sheet again restores the dropped
        // frames without replacing those still in use.
        if (m_frames.count(name) == 0)
            m_frames.emplace(name, makeRef<SpriteFrame>(name, texture, frame->rect, frame->rotated,
                                                        frame->offset, frame->originalSize));
        m_sheetOfFrame[name] = plist;
    }
    if (skipped > 0)
        Log::print("sprite sheet %s: %d unreadable frames skipped", plist.c_str(), skipped);
    return true;
}

RefPtr<SpriteFrame> SpriteFrameCache::getSpriteFrameByName(const std::string& name) {
    if (const auto it = m_frames.find(name); it != m_frames.end())
        return it->second;
    // insert reports true only for a new name, which limits the log to one line per name.
    if (m_reportedMissing.insert(name).second)
        Log::detail("missing sprite frame: %s", name.c_str());
    const PlaceholderProvider* provider = TextureCache::getInstance()->getPlaceholderProvider();
    // Without a provider, or when it has no size for this name, the placeholder is 0 × 0.
    const Size size = provider ? provider->frameSize(name).value_or(Size()) : Size();
    // Not cached: hasSpriteFrame keeps answering for real frames only.
    auto texture = makeRef<Texture2D>(name, std::string(), size, true);
    // The frame spans its whole texture, and the texture's placeholder flag is what makes the
    // frame report itself as one.
    return makeRef<SpriteFrame>(name, std::move(texture), Rect(0, 0, size.width, size.height),
                                false, Vec2(), size);
}

bool SpriteFrameCache::hasSpriteFrame(const std::string& name) const {
    return m_frames.count(name) != 0;
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    // First, so that a frame held only by a kept animation counts as unused.
    AnimationCache::getInstance()->removeAllAnimations();
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        // A count of one means the map holds the only reference; a higher count means the frame is
        // still in use elsewhere.
        if (it->second->getReferenceCount() != 1) {
            ++it;
            continue;
        }
        // Its sheet loads again on the next request, bringing the frame back.
        if (const auto sheet = m_sheetOfFrame.find(it->first); sheet != m_sheetOfFrame.end()) {
            // The sheet's name is read from the entry erased on the next line, so this order
            // matters. One dropped frame is enough to forget the sheet, even if its other frames
            // stay.
            m_loadedSheets.erase(sheet->second);
            m_sheetOfFrame.erase(sheet);
        }
        it = m_frames.erase(it);
    }
}

// Frames held elsewhere live on through their own references. The record of missing names is kept,
// so those names are not logged again.
void SpriteFrameCache::removeSpriteFrames() {
    AnimationCache::getInstance()->removeAllAnimations();
    m_frames.clear();
    m_loadedSheets.clear();
    m_sheetOfFrame.clear();
}

} // namespace engine
