#pragma once

#include <memory>
#include <string>

#include "android/TextRenderer.hpp"
#include "render/PixelSource.hpp"

// The pixels a phone's GL canvas draws from, with nothing but the engine:
// pictures read through the engine's asset source (the package, on a phone)
// and decoded by the engine's own decoders; a picture missing from the
// package, or one that does not decode, drawn as a plain stand-in at the size
// the layout gave it; number atlases likewise; texts from the host's text
// renderer. Read again after a context loss, so the same bytes give the same
// pixels.
class PhonePixelSource : public render::PixelSource {
public:
    PhonePixelSource() = default;
    ~PhonePixelSource() override = default;
    PhonePixelSource(const PhonePixelSource&) = delete;
    PhonePixelSource& operator=(const PhonePixelSource&) = delete;

    // Null: texts are not drawn (said once in the log).
    void setTextRenderer(std::unique_ptr<TextRenderer> text);

    Pixels image(const engine::Texture2D& texture, const std::string& role) override;
    Pixels atlas(const engine::Texture2D& texture, int cellWidth, int cellHeight, char startChar,
                 int cellCount) override;
    Pixels text(const std::string& text, const std::string& fontName, int sizePx, int wrapPx,
                render::Canvas::Align align) override;

    // The stand-in of `name`: its own colour, darker at the edge so that
    // neighbours stay apart; empty for a size with no pixel in it.
    [[nodiscard]] static Pixels standIn(const std::string& name, int width, int height);

private:
    std::unique_ptr<TextRenderer> m_text;
    bool m_noTextLogged = false;
};
