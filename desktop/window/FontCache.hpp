#pragma once

#include <map>
#include <string>

typedef struct _TTF_Font TTF_Font;

// The TrueType fonts every desktop picture is drawn with: one opened font
// (one FreeType face) per file, switched to the size and the wrapped-line
// alignment each text asks for. A face holds its file's tables in memory,
// several megabytes for a CJK collection, so one per size would cost that
// for each of the dozens of sizes the texts and stand-ins use. The font
// library must be started (TTF_Init) before the first call and stay up
// until this is gone.
class FontCache {
public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The font of `path` at `sizePx`, its wrapped lines aligned by
    // `wrappedAlign` (TTF_WRAPPED_ALIGN_…); null when the file does not open
    // (logged once). Valid until the next call.
    [[nodiscard]] TTF_Font* at(const std::string& path, int sizePx, int wrappedAlign);

private:
    struct Font {
        TTF_Font* font = nullptr;
        int sizePx = 0;
        int wrappedAlign = 0;
    };
    std::map<std::string, Font> m_fonts;
};
