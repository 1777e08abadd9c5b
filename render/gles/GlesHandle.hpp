#pragma once

#include <GLES2/gl2.h>

#include <utility>

namespace render {

// One OpenGL ES object (texture, buffer, shader, program, framebuffer),
// deleted with its owner. After a context loss the object is gone with its
// context: forget() lets go without deleting, as deleting a name of a lost
// context would delete whatever the new context calls by that name.
template <void (*Delete)(GLuint)> class GlesHandle {
public:
    GlesHandle() = default;
    explicit GlesHandle(GLuint name) : m_name(name) {}
    ~GlesHandle() { reset(); }
    GlesHandle(GlesHandle&& other) noexcept : m_name(std::exchange(other.m_name, 0)) {}
    GlesHandle& operator=(GlesHandle&& other) noexcept {
        if (this != &other) {
            reset();
            m_name = std::exchange(other.m_name, 0);
        }
        return *this;
    }
    GlesHandle(const GlesHandle&) = delete;
    GlesHandle& operator=(const GlesHandle&) = delete;

    [[nodiscard]] GLuint get() const { return m_name; }
    [[nodiscard]] explicit operator bool() const { return m_name != 0; }
    void reset() {
        if (m_name != 0)
            Delete(m_name);
        m_name = 0;
    }
    void forget() { m_name = 0; }

private:
    GLuint m_name = 0;
};

namespace gles {
inline void deleteTexture(GLuint name) {
    glDeleteTextures(1, &name);
}
inline void deleteBuffer(GLuint name) {
    glDeleteBuffers(1, &name);
}
inline void deleteFramebuffer(GLuint name) {
    glDeleteFramebuffers(1, &name);
}
inline void deleteShader(GLuint name) {
    glDeleteShader(name);
}
inline void deleteProgram(GLuint name) {
    glDeleteProgram(name);
}
} // namespace gles

using GlesTexture = GlesHandle<gles::deleteTexture>;
using GlesBuffer = GlesHandle<gles::deleteBuffer>;
using GlesFramebuffer = GlesHandle<gles::deleteFramebuffer>;
using GlesShader = GlesHandle<gles::deleteShader>;
using GlesProgram = GlesHandle<gles::deleteProgram>;

} // namespace render
