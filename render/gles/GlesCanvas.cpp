// Sections: [frame] state, program, batches; [drawing] quads and fills;
// [resources] atlas pages and the pictures on them.
#include "render/gles/GlesCanvas.hpp"

#include <algorithm>
#include <cstddef>

#include "engine/Log.hpp"
#include "engine/Texture2D.hpp"

namespace render {

namespace {

// Pages are square; no phone offers less than 2048 (the floor of the
// standard is 64, but no real device stops there).
constexpr int kPageSize = 2048;
// A picture of more pixels than this, or longer than half a page, gets a
// texture of its own rather than crowd a page (backgrounds are 1040 × 800).
// Long thin strips stay on a page: a number atlas (16 cells of 40 × 48 for
// the stage map's markers) is drawn between other pictures, one quad a digit,
// and on a texture of its own it would break every marker's batch in two.
constexpr int kLargestAreaOnPage = 512 * 512;
constexpr int kLongestOnPage = 1024;
// Every picture on a page is framed by a copy of its edge, so that a sample
// landing just outside (a turned or scaled quad) takes its own colour.
constexpr int kGap = 1;
// Quads in one draw call: 16-bit indices reach 16384 quads; a frame of the
// game has about a hundred.
constexpr int kMaxBatchQuads = 4096;
// As SdlCanvas keeps them: texts come and go, the cache starts afresh.
constexpr std::size_t kMaxCachedTexts = 256;

enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kColour = 2 };

const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_colour;
uniform vec2 u_frame;
varying vec2 v_texCoord;
varying vec4 v_colour;
void main() {
    // Frame pixels, origin top left, to clip space.
    gl_Position = vec4(a_position.x * 2.0 / u_frame.x - 1.0,
                       1.0 - a_position.y * 2.0 / u_frame.y, 0.0, 1.0);
    v_texCoord = a_texCoord;
    v_colour = a_colour;
}
)";

// Medium precision cannot tell the texels of a 2048 page apart: high where
// the fragment stage has it, which every phone of the last decade does.
const char* const kFragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_texture;
varying vec2 v_texCoord;
varying vec4 v_colour;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord) * v_colour;
}
)";

GlesShader compile(GLenum kind, const char* source) {
    GlesShader shader(glCreateShader(kind));
    glShaderSource(shader.get(), 1, &source, nullptr);
    glCompileShader(shader.get());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[512] = {};
        glGetShaderInfoLog(shader.get(), sizeof log, nullptr, log);
        engine::Log::untraced("cannot compile the %s shader: %s",
                              kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        return {};
    }
    return shader;
}

// The picture framed by a copy of its edge pixels, `gap` wide.
std::vector<std::uint8_t> framed(const PixelSource::Pixels& p, int gap) {
    const int w = p.width + 2 * gap, h = p.height + 2 * gap;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const int sy = std::clamp(y - gap, 0, p.height - 1);
        for (int x = 0; x < w; ++x) {
            const int sx = std::clamp(x - gap, 0, p.width - 1);
            const std::size_t from = (static_cast<std::size_t>(sy) * p.width + sx) * 4;
            const std::size_t to = (static_cast<std::size_t>(y) * w + x) * 4;
            std::copy_n(p.rgba.begin() + static_cast<std::ptrdiff_t>(from), 4,
                        out.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    return out;
}

} // namespace

GlesCanvas::GlesCanvas(PixelSource& pixels) : m_pixels(pixels) {}

GlesCanvas::~GlesCanvas() = default;

// ---------------------------------------------------------------- [frame]

bool GlesCanvas::makeProgram() {
    if (m_program)
        return true;
    if (m_programFailed)
        return false;
    GlesShader vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    GlesShader fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vertex || !fragment) {
        m_programFailed = true;
        return false;
    }
    GlesProgram program(glCreateProgram());
    glAttachShader(program.get(), vertex.get());
    glAttachShader(program.get(), fragment.get());
    glBindAttribLocation(program.get(), kPosition, "a_position");
    glBindAttribLocation(program.get(), kTexCoord, "a_texCoord");
    glBindAttribLocation(program.get(), kColour, "a_colour");
    glLinkProgram(program.get());
    GLint ok = GL_FALSE;
    glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[512] = {};
        glGetProgramInfoLog(program.get(), sizeof log, nullptr, log);
        engine::Log::untraced("cannot link the shader program: %s", log);
        m_programFailed = true;
        return false;
    }
    m_frameUniform = glGetUniformLocation(program.get(), "u_frame");
    m_textureUniform = glGetUniformLocation(program.get(), "u_texture");
    m_program = std::move(program);

    // The indices of every quad a batch can hold, made once.
    std::vector<GLushort> indices;
    indices.reserve(static_cast<std::size_t>(kMaxBatchQuads) * 6);
    for (int q = 0; q < kMaxBatchQuads; ++q) {
        const auto base = static_cast<GLushort>(q * 4);
        for (const GLushort k : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<GLushort>(base + k));
    }
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    m_vertexBuffer = GlesBuffer(buffers[0]);
    m_indexBuffer = GlesBuffer(buffers[1]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer.get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)), indices.data(),
                 GL_STATIC_DRAW);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_pageSize = std::min(kPageSize, std::max(maxSize, 64));
    return true;
}

bool GlesCanvas::beginFrame(int frameW, int frameH, const int* viewport) {
    m_drawCalls = 0;
    m_batch.clear();
    m_batchPage = -1;
    if (!makeProgram())
        return false;
    m_frameW = frameW;
    m_frameH = frameH;
    setUpState(frameW, frameH, viewport);
    return true;
}

// All of it every frame: the host (a phone's view, SDL) may have changed any
// of it between frames.
void GlesCanvas::setUpState(int frameW, int frameH, const int* viewport) {
    if (viewport)
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    else
        glViewport(0, 0, frameW, frameH);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    // Dithering would make an 8-bit picture differ from the software one.
    glDisable(GL_DITHER);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glUseProgram(m_program.get());
    glUniform2f(m_frameUniform, static_cast<float>(frameW), static_cast<float>(frameH));
    glUniform1i(m_textureUniform, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer.get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer.get());
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kTexCoord);
    glEnableVertexAttribArray(kColour);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(kColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
}

void GlesCanvas::endFrame() {
    flush();
}

void GlesCanvas::flush() {
    if (m_batch.empty() || m_batchPage < 0 || !m_program) {
        m_batch.clear();
        return;
    }
    glBindTexture(GL_TEXTURE_2D, m_pages[static_cast<std::size_t>(m_batchPage)]->texture.get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_batch.size() * sizeof(Vertex)),
                 m_batch.data(), GL_STREAM_DRAW);
    const auto quads = static_cast<GLsizei>(m_batch.size() / 4);
    glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
    ++m_drawCalls;
    m_batch.clear();
}

std::size_t GlesCanvas::textureCount() const {
    return static_cast<std::size_t>(std::count_if(
        m_pages.begin(), m_pages.end(), [](const auto& page) { return bool(page->texture); }));
}

void GlesCanvas::contextLost() {
    // Names of the old context mean nothing in the new one.
    m_program.forget();
    m_vertexBuffer.forget();
    m_indexBuffer.forget();
    for (auto& page : m_pages)
        page->texture.forget();
    m_pages.clear();
    m_images.clear();
    m_texts.clear();
    m_white.reset();
    m_batch.clear();
    m_batchPage = -1;
    m_programFailed = false;
}

// -------------------------------------------------------------- [drawing]

void GlesCanvas::clear(Colour colour) {
    flush();
    glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void GlesCanvas::addQuad(int page, const Vertex (&corners)[4]) {
    if (page != m_batchPage || m_batch.size() >= static_cast<std::size_t>(kMaxBatchQuads) * 4) {
        flush();
        m_batchPage = page;
    }
    // Indices 0 1 2, 0 2 3: the corners go round the quad.
    m_batch.insert(m_batch.end(), std::begin(corners), std::end(corners));
}

void GlesCanvas::drawQuad(const Quad& quad) {
    if (!quad.texture || !m_program)
        return;
    const QuadPlacement placed = QuadPlacement::of(quad);
    const auto& entry = *static_cast<const Entry*>(quad.texture.id);
    Vertex colour{};
    colour.r = quad.tint.r;
    colour.g = quad.tint.g;
    colour.b = quad.tint.b;
    colour.a = QuadPlacement::alphaOf(quad.opacity);
    if (placed.kind == QuadPlacement::Kind::Copy)
        addCopy(entry, placed, colour);
    else if (placed.kind == QuadPlacement::Kind::Triangles)
        addTriangles(entry, placed, colour);
}

// The texels taken land on the pixel edges given; which corner of the texels
// goes to which corner on screen follows the mirroring, and for a picture
// stored turned, u runs up the screen and v across it.
void GlesCanvas::addCopy(const Entry& entry, const QuadPlacement& p, const Vertex& colour) {
    const Page& target = *m_pages[static_cast<std::size_t>(entry.page)];
    const auto pw = static_cast<float>(target.packer.width());
    const auto ph = static_cast<float>(target.packer.height());
    const float u0 = static_cast<float>(entry.x + p.sourceX) / pw;
    const float u1 = static_cast<float>(entry.x + p.sourceX + p.sourceW) / pw;
    const float v0 = static_cast<float>(entry.y + p.sourceY) / ph;
    const float v1 = static_cast<float>(entry.y + p.sourceY + p.sourceH) / ph;
    Vertex corners[4] = {colour, colour, colour, colour};
    const float xs[4] = {p.x0, p.x1, p.x1, p.x0};
    const float ys[4] = {p.y0, p.y0, p.y1, p.y1};
    for (int k = 0; k < 4; ++k) {
        const bool right = k == 1 || k == 2, bottom = k >= 2;
        corners[k].x = xs[k];
        corners[k].y = ys[k];
        if (p.rotated) {
            const bool towardsU0 = bottom != p.mirrorY;
            const bool towardsV1 = right != p.mirrorX;
            corners[k].u = towardsU0 ? u0 : u1;
            corners[k].v = towardsV1 ? v1 : v0;
        } else {
            corners[k].u = right != p.mirrorX ? u1 : u0;
            corners[k].v = bottom != p.mirrorY ? v1 : v0;
        }
    }
    addQuad(entry.page, corners);
}

void GlesCanvas::addTriangles(const Entry& entry, const QuadPlacement& p, const Vertex& colour) {
    const Page& target = *m_pages[static_cast<std::size_t>(entry.page)];
    const auto pw = static_cast<float>(target.packer.width());
    const auto ph = static_cast<float>(target.packer.height());
    Vertex corners[4] = {colour, colour, colour, colour};
    for (int k = 0; k < 4; ++k) {
        corners[k].x = p.corners[k].x;
        corners[k].y = p.corners[k].y;
        corners[k].u = (static_cast<float>(entry.x) + p.texCoords[k].x * entry.width) / pw;
        corners[k].v = (static_cast<float>(entry.y) + p.texCoords[k].y * entry.height) / ph;
    }
    addQuad(entry.page, corners);
}

void GlesCanvas::drawUnscaled(const Texture& texture, engine::Vec2 topLeft, Colour tint) {
    if (!texture || !m_program)
        return;
    const auto& entry = *static_cast<const Entry*>(texture.id);
    QuadPlacement p;
    p.kind = QuadPlacement::Kind::Copy;
    p.sourceW = entry.width;
    p.sourceH = entry.height;
    p.x0 = topLeft.x;
    p.y0 = topLeft.y;
    p.x1 = topLeft.x + static_cast<float>(entry.width);
    p.y1 = topLeft.y + static_cast<float>(entry.height);
    addCopy(entry, p, Vertex{0, 0, 0, 0, tint.r, tint.g, tint.b, tint.a});
}

void GlesCanvas::fillPixels(float x0, float y0, float x1, float y1, Colour colour) {
    if (!m_program)
        return;
    if (!m_white) {
        PixelSource::Pixels white{1, 1, {255, 255, 255, 255}};
        m_white = upload(white, false);
    }
    if (!m_white || m_white->page < 0)
        return;
    // Every corner samples the middle of the white texel.
    const Page& page = *m_pages[static_cast<std::size_t>(m_white->page)];
    const float u =
        (static_cast<float>(m_white->x) + 0.5f) / static_cast<float>(page.packer.width());
    const float v =
        (static_cast<float>(m_white->y) + 0.5f) / static_cast<float>(page.packer.height());
    const Vertex c{0, 0, u, v, colour.r, colour.g, colour.b, colour.a};
    Vertex corners[4] = {c, c, c, c};
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        corners[k].x = xs[k];
        corners[k].y = ys[k];
    }
    addQuad(m_white->page, corners);
}

void GlesCanvas::fillRect(const engine::Rect* rect, Colour colour) {
    if (!rect) {
        fillPixels(0, 0, static_cast<float>(m_frameW), static_cast<float>(m_frameH), colour);
        return;
    }
    fillPixels(rect->origin.x, rect->origin.y, rect->origin.x + rect->size.width,
               rect->origin.y + rect->size.height, colour);
}

void GlesCanvas::outlineRect(const engine::Rect& r, Colour colour) {
    const float x0 = r.origin.x, y0 = r.origin.y;
    const float x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    fillPixels(x0, y0, x1, y0 + 1, colour);
    fillPixels(x0, y1 - 1, x1, y1, colour);
    fillPixels(x0, y0 + 1, x0 + 1, y1 - 1, colour);
    fillPixels(x1 - 1, y0 + 1, x1, y1 - 1, colour);
}

// ------------------------------------------------------------ [resources]

Canvas::Texture GlesCanvas::entryTexture(const Entry& entry) const {
    if (entry.page < 0)
        return {};
    return Texture{&entry, entry.width, entry.height, entry.opaque};
}

int GlesCanvas::newPage(int width, int height, bool forTexts) {
    GLuint name = 0;
    glGenTextures(1, &name);
    auto page =
        std::make_unique<Page>(Page{GlesTexture(name), AtlasPacker(width, height, kGap), forTexts});
    // A slot a dropped text left behind is taken again, so that page numbers
    // held by entries stay and the list does not grow with every text.
    auto free = std::find_if(m_pages.begin(), m_pages.end(),
                             [](const auto& slot) { return !slot->texture; });
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (free != m_pages.end()) {
        *free = std::move(page);
        return static_cast<int>(free - m_pages.begin());
    }
    m_pages.push_back(std::move(page));
    return static_cast<int>(m_pages.size()) - 1;
}

std::unique_ptr<GlesCanvas::Entry> GlesCanvas::upload(const PixelSource::Pixels& pixels,
                                                      bool forText) {
    auto entry = std::make_unique<Entry>();
    if (pixels.empty() ||
        pixels.rgba.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 4)
        return entry;
    if (pixels.width + 2 * kGap > m_pageSize || pixels.height + 2 * kGap > m_pageSize) {
        engine::Log::untraced("a picture of %d x %d is larger than a texture may be (%d)",
                              pixels.width, pixels.height, m_pageSize);
        return entry;
    }
    // No flush: the batch draws from other places of the page, which the
    // upload leaves as they are.
    const bool own = pixels.width > kLongestOnPage || pixels.height > kLongestOnPage ||
                     pixels.width * pixels.height > kLargestAreaOnPage;
    std::optional<AtlasPacker::Place> place;
    int page = -1;
    if (!own)
        for (std::size_t k = 0; k < m_pages.size() && !place; ++k) {
            Page& candidate = *m_pages[k];
            if (candidate.texture && candidate.forTexts == forText &&
                candidate.packer.width() == m_pageSize &&
                (place = candidate.packer.allocate(pixels.width, pixels.height)))
                page = static_cast<int>(k);
        }
    if (!place) {
        page = own ? newPage(pixels.width + 2 * kGap, pixels.height + 2 * kGap, forText)
                   : newPage(m_pageSize, m_pageSize, forText);
        place =
            m_pages[static_cast<std::size_t>(page)]->packer.allocate(pixels.width, pixels.height);
    }
    if (!place)
        return entry;
    const std::vector<std::uint8_t> bytes = framed(pixels, kGap);
    glBindTexture(GL_TEXTURE_2D, m_pages[static_cast<std::size_t>(page)]->texture.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, place->x - kGap, place->y - kGap, pixels.width + 2 * kGap,
                    pixels.height + 2 * kGap, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    bool opaque = true;
    for (std::size_t k = 3; k < pixels.rgba.size() && opaque; k += 4)
        opaque = pixels.rgba[k] == 255;
    *entry = Entry{page, place->x, place->y, pixels.width, pixels.height, opaque};
    return entry;
}

Canvas::Texture GlesCanvas::imageTexture(const engine::Texture2D& texture,
                                         const std::string& role) {
    if (!m_program)
        return {};
    const bool asRole = texture.isPlaceholder() && !role.empty();
    const std::string key = asRole ? texture.getName() + "@" + role : texture.getName();
    auto it = m_images.find(key);
    if (it == m_images.end())
        it =
            m_images.emplace(key, upload(m_pixels.image(texture, asRole ? role : ""), false)).first;
    return entryTexture(*it->second);
}

Canvas::Texture GlesCanvas::atlasTexture(const engine::Texture2D& texture, int cellWidth,
                                         int cellHeight, char startChar, int cellCount) {
    if (!m_program)
        return {};
    const std::string key = texture.getName() + "#" + std::to_string(cellWidth) + "x" +
                            std::to_string(cellHeight) + "@" + std::to_string(startChar);
    auto it = m_images.find(key);
    if (it == m_images.end())
        it = m_images
                 .emplace(key, upload(m_pixels.atlas(texture, cellWidth, cellHeight, startChar,
                                                     cellCount),
                                      false))
                 .first;
    return entryTexture(*it->second);
}

Canvas::Texture GlesCanvas::textTexture(const std::string& text, const std::string& fontName,
                                        int sizePx, int wrapPx, Align align) {
    if (!m_program)
        return {};
    const auto key = std::make_tuple(text, fontName, sizePx, wrapPx, static_cast<int>(align));
    if (auto it = m_texts.find(key); it != m_texts.end())
        return entryTexture(*it->second);
    if (m_texts.size() >= kMaxCachedTexts)
        dropTexts();
    auto entry = upload(m_pixels.text(text, fontName, sizePx, wrapPx, align), true);
    return entryTexture(*m_texts.emplace(key, std::move(entry)).first->second);
}

// The text pages go with the texts; page numbers of the pictures stay, as
// their entries hold them: a shared text page is emptied and kept, a text's
// own texture deleted and its slot left free for the next new page.
void GlesCanvas::dropTexts() {
    flush();
    m_texts.clear();
    for (auto& page : m_pages) {
        if (!page->forTexts)
            continue;
        const bool shared =
            page->packer.width() == m_pageSize && page->packer.height() == m_pageSize;
        if (!shared)
            page->texture.reset();
        page->packer = shared ? AtlasPacker(m_pageSize, m_pageSize, kGap) : AtlasPacker(0, 0, kGap);
    }
}

} // namespace render
