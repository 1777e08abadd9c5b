#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gles/GlesHandle.hpp"

// An OpenGL ES 2 context without any display or window (EGL's surfaceless
// platform, as Mesa offers it), drawing into a framebuffer of the frame's
// size whose pixels can be read back: what a headless run draws its
// screenshots with through the GLES renderer.
//
// The context is current on the thread that made it after every call that
// succeeds; one offscreen at a time per thread.
class EglOffscreen {
public:
    // Null, with the reason in `error`, when EGL or its surfaceless platform
    // cannot be had.
    static std::unique_ptr<EglOffscreen> create(int width, int height, std::string& error);
    // Nothing opened yet: create() opens it.
    EglOffscreen(int width, int height) : m_width(width), m_height(height) {}
    ~EglOffscreen();
    EglOffscreen(const EglOffscreen&) = delete;
    EglOffscreen& operator=(const EglOffscreen&) = delete;

    // Makes the context current and binds the frame's framebuffer.
    bool bind();
    // Throws the context away and makes a new one, as a phone's host does
    // when it recreates its surface: no object of the old one survives.
    bool recreateContext(std::string& error);
    // The frame as straight RGBA, rows from the top.
    [[nodiscard]] std::vector<std::uint8_t> readPixels();
    // The GL_RENDERER string of the context ("llvmpipe (LLVM 15.0.6, 256 bits)").
    [[nodiscard]] std::string rendererName() const;

private:
    bool open(std::string& error);
    bool makeContext(std::string& error);
    void destroyContext();

    int m_width, m_height;
    void* m_display = nullptr; // EGLDisplay
    void* m_config = nullptr;  // EGLConfig
    void* m_context = nullptr; // EGLContext
    render::GlesTexture m_colour;
    render::GlesFramebuffer m_framebuffer;
};
