#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "render/Canvas.hpp"
#include "render/PixelSource.hpp"
#include "render/QuadPlacement.hpp"
#include "render/gles/AtlasPacker.hpp"
#include "render/gles/GlesHandle.hpp"

namespace render {

// The canvas on OpenGL ES 2.0 (nothing beyond what every phone has). One
// shader program; pictures are packed into atlas pages made once per
// picture and kept while the canvas is, so that the quads of a frame share
// few textures; quads that follow each other on one page go out as one
// vertex array in one draw call, with one blend (straight alpha, as SDL's
// blend mode: an opaque picture drawn opaque comes out the same). Sampling
// is nearest, and quads are placed by QuadPlacement as the software
// renderer places them, so the pictures agree.
//
// What it logs is about drawing, not the game, and stays out of the trace.
//
// Everything GL is made on the context current at the first frame and used
// only on it. When the host reports a new context, contextLost() forgets
// every object of the old one and the next frame makes shaders and textures
// again from the pixel source. The pixel source must outlive the canvas; the
// canvas must be destroyed while its context is current (or after
// contextLost()).
class GlesCanvas : public Canvas {
public:
    explicit GlesCanvas(PixelSource& pixels);
    ~GlesCanvas() override;
    GlesCanvas(const GlesCanvas&) = delete;
    GlesCanvas& operator=(const GlesCanvas&) = delete;

    // A frame of `frameW` × `frameH` pixels drawn into the viewport of the
    // framebuffer bound now (the whole of it when `viewport` is null: x, y,
    // width, height as glViewport takes them). False when the shaders
    // cannot be made; the frame then draws nothing.
    bool beginFrame(int frameW, int frameH, const int* viewport = nullptr);
    // Sends what is still batched; the picture is complete after this.
    void endFrame();
    // The context is gone (or about to be replaced): its objects are
    // forgotten, not deleted, and made again on the next frame.
    void contextLost();
    // Draw calls since the frame began.
    [[nodiscard]] int drawCalls() const { return m_drawCalls; }
    // Atlas pages and single textures held now.
    [[nodiscard]] std::size_t textureCount() const;

    Texture imageTexture(const engine::Texture2D& texture, const std::string& role) override;
    Texture atlasTexture(const engine::Texture2D& texture, int cellWidth, int cellHeight,
                         char startChar, int cellCount) override;
    Texture textTexture(const std::string& text, const std::string& fontName, int sizePx,
                        int wrapPx, Align align) override;

    void clear(Colour colour) override;
    void drawQuad(const Quad& quad) override;
    void drawUnscaled(const Texture& texture, engine::Vec2 topLeft, Colour tint) override;
    void fillRect(const engine::Rect* rect, Colour colour) override;
    void outlineRect(const engine::Rect& rect, Colour colour) override;

private:
    struct Vertex {
        float x, y, u, v;
        std::uint8_t r, g, b, a;
    };
    // A page of the atlas, or a picture too large for one on its own.
    struct Page {
        GlesTexture texture;
        AtlasPacker packer;
        bool forTexts;
    };
    // Where a picture lies: its page and place there, in pixels. A picture
    // that could not be made has no page and is not asked for again.
    struct Entry {
        int page = -1;
        int x = 0, y = 0, width = 0, height = 0;
        bool opaque = false;
    };

    bool makeProgram();
    void setUpState(int frameW, int frameH, const int* viewport);
    Texture entryTexture(const Entry& entry) const;
    std::unique_ptr<Entry> upload(const PixelSource::Pixels& pixels, bool forText);
    int newPage(int width, int height, bool forTexts);
    void dropTexts();
    // Four corners (top left, top right, bottom right, bottom left on
    // screen) with their page coordinates, in the batch of `page`.
    void addQuad(int page, const Vertex (&corners)[4]);
    void addCopy(const Entry& entry, const QuadPlacement& p, const Vertex& colour);
    void addTriangles(const Entry& entry, const QuadPlacement& p, const Vertex& colour);
    void fillPixels(float x0, float y0, float x1, float y1, Colour colour);
    void flush();

    PixelSource& m_pixels;
    GlesProgram m_program;
    GlesBuffer m_vertexBuffer;
    GlesBuffer m_indexBuffer;
    GLint m_frameUniform = -1;
    GLint m_textureUniform = -1;
    bool m_programFailed = false;
    int m_pageSize = 0;
    int m_frameW = 0, m_frameH = 0;

    std::vector<std::unique_ptr<Page>> m_pages;
    std::unordered_map<std::string, std::unique_ptr<Entry>> m_images;
    std::map<std::tuple<std::string, std::string, int, int, int>, std::unique_ptr<Entry>> m_texts;
    // One white texel for fills, so that they batch with pictures.
    std::unique_ptr<Entry> m_white;

    std::vector<Vertex> m_batch;
    int m_batchPage = -1;
    int m_drawCalls = 0;
};

} // namespace render
