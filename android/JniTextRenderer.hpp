#pragma once

#include <jni.h>

#include <memory>
#include <string>

#include "android/TextRenderer.hpp"

namespace engine {
class JniHostAccess;
} // namespace engine

// Texts drawn by the host's text renderer (com.korvanite.tellumbo.TellumboText):
// `int[] render(String text, String fontName, int sizePx, int wrapPx, int
// align)` answers as HostTextReply reads it. One call into Java per text; the
// canvas keeps what it gets. The object and its method are looked up when the
// renderer is made, on the shell's thread, and held as a global reference:
// nothing is looked up by name while frames are drawn.
class JniTextRenderer : public TextRenderer {
public:
    // Null, with a log line, when `text` is null or has no such method.
    static std::unique_ptr<JniTextRenderer> create(JNIEnv* env, jobject text,
                                                   const engine::JniHostAccess& access);
    JniTextRenderer(const engine::JniHostAccess& access, jobject held, jmethodID render)
        : m_access(access), m_text(held), m_render(render) {}
    ~JniTextRenderer() override;
    JniTextRenderer(const JniTextRenderer&) = delete;
    JniTextRenderer& operator=(const JniTextRenderer&) = delete;

    render::PixelSource::Pixels render(const std::string& text, const std::string& fontName,
                                       int sizePx, int wrapPx,
                                       render::Canvas::Align align) override;

private:
    const engine::JniHostAccess& m_access;
    jobject m_text; // a global reference
    jmethodID m_render;
};
