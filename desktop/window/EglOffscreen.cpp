/*
 * Draws without a window by giving an OpenGL ES 2 context a texture-backed framebuffer and reading
 * its pixels back. create() runs open(), which finds the display and config, and then
 * makeContext(), which builds the context and its GL objects. Recreating the context repeats only
 * the second half, so display, config and size carry over. Callers bind() before drawing, and
 * readPixels() binds for itself.
 */
#include "desktop/window/EglOffscreen.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Looks for a whole name in a space-separated list. A hit counts only between spaces or the ends
// of the list, so EGL_KHR_image is not found inside EGL_KHR_image_base; the search then goes on
// behind it.
bool hasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

std::string eglError(const char* what) {
    char code[16];
    // eglGetError reports the latest EGL call on this thread and resets the code, so this has to
    // run before any other EGL call.
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

} // namespace

std::unique_ptr<EglOffscreen> EglOffscreen::create(int width, int height, std::string& error) {
    auto offscreen = std::make_unique<EglOffscreen>(std::max(1, width), std::max(1, height));
    // When either step fails, the half-built object is destroyed on return and its destructor
    // gives back what was already made; the reason stays in error.
    if (!offscreen->open(error) || !offscreen->makeContext(error))
        return nullptr;
    return offscreen;
}

// The display stays initialised for the process: it is the same display
// for every offscreen (EGL hands out one per platform), terminating it
// unloads Mesa's driver, and the next offscreen would load it again.
EglOffscreen::~EglOffscreen() {
    destroyContext();
    // Drops EGL's per-thread state, which is separate from the display that stays initialised.
    if (m_display)
        eglReleaseThread();
}

bool EglOffscreen::open(std::string& error) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return false;
    }
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        error = eglError("eglInitialize");
        return false;
    }
    // Stored only once initialised, so the destructor leaves EGL alone if open() stopped earlier.
    m_display = display;
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        error = "EGL cannot make a context current without a surface";
        return false;
    }
    // The bound API is per-thread state and decides which kind of context eglCreateContext makes.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        error = eglError("eglBindAPI");
        return false;
    }
    // Surfaceless configs offer pixel buffers, never windows (the default).
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
        error = eglError("eglChooseConfig (RGBA8, OpenGL ES 2)");
        return false;
    }
    m_config = config;
    return true;
}

bool EglOffscreen::makeContext(std::string& error) {
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    m_context = eglCreateContext(m_display, m_config, EGL_NO_CONTEXT, attributes);
    if (m_context == EGL_NO_CONTEXT) {
        m_context = nullptr;
        error = eglError("eglCreateContext (OpenGL ES 2)");
        return false;
    }
    // No surface is given for drawing or reading, which is what EGL_KHR_surfaceless_context
    // permits; the framebuffer below is the only drawing target.
    if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
        error = eglError("eglMakeCurrent");
        return false;
    }
    GLuint names[1] = {};
    glGenTextures(1, names);
    m_colour = render::GlesTexture(names[0]);
    glBindTexture(GL_TEXTURE_2D, m_colour.get());
    // The texture has a single level, while GL's default minifying filter expects mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenFramebuffers(1, names);
    m_framebuffer = render::GlesFramebuffer(names[0]);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour.get(), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the frame's framebuffer is incomplete";
        return false;
    }
    return true;
}

void EglOffscreen::destroyContext() {
    if (!m_context)
        return;
    // GL objects can be deleted only while their context is current, so it is made current before
    // the handles are reset. It is then released before eglDestroyContext, because a context that
    // is still current would not be destroyed at once.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    m_framebuffer.reset();
    m_colour.reset();
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(m_display, m_context);
    m_context = nullptr;
}

bool EglOffscreen::bind() {
    // The context is null after a failed recreation, and bind() then reports false without
    // touching GL.
    if (!m_context || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.get());
    return true;
}

bool EglOffscreen::recreateContext(std::string& error) {
    // The old objects must go first: makeContext() overwrites the context and both handles.
    destroyContext();
    return makeContext(error);
}

std::vector<std::uint8_t> EglOffscreen::readPixels() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(m_width) * m_height * 4);
    // An empty vector tells the caller that the context could not be made current.
    if (!bind())
        return {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL counts rows from the bottom; the frame's pixel rows go from the top.
    const std::size_t row = static_cast<std::size_t>(m_width) * 4;
    // Swaps rows from the outside in: with a height of 4, row 0 trades with 3 and row 1 with 2.
    // With an odd height the middle row is already in place.
    for (int y = 0; y < m_height / 2; ++y)
        std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         rgba.begin() + static_cast<std::ptrdiff_t>((m_height - 1 - y) * row));
    return rgba;
}

std::string EglOffscreen::rendererName() const {
    // glGetString answers for the context current on this thread and gives null without one, which
    // becomes an empty name.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}
