// The test's stand-in for GLSurfaceView's render thread: an OpenGL ES 2
// context on EGL's surfaceless platform (Mesa's llvmpipe will do) made
// current on the calling Java thread, drawing into a framebuffer of the
// surface's size; the frame read back; the context thrown away and a new one
// made, as a phone loses its context; what the shell in the loaded game
// library says of its last frame; and the game's bridge to the host's text
// renderer asked directly, for replies no real text would bring.

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <jni.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "android/JniTextRenderer.hpp"
#include "android/NativeEntry.hpp"
#include "android/PhoneShell.hpp"
#include "desktop/window/EglOffscreen.hpp"
#include "engine/JniHostAccess.hpp"

namespace {

std::unique_ptr<EglOffscreen>& offscreen() {
    static std::unique_ptr<EglOffscreen> held;
    return held;
}

jstring errorOrNull(JNIEnv* env, bool ok, const std::string& error) {
    return ok ? nullptr : env->NewStringUTF(error.c_str());
}

} // namespace

extern "C" {

// Null when the context is current; why not otherwise.
JNIEXPORT jstring JNICALL Java_com_korvanite_tellumbo_check_GlProbe_makeContext(JNIEnv* env, jclass,
                                                                                jint width,
                                                                                jint height) {
    std::string error;
    offscreen() = EglOffscreen::create(width, height, error);
    return errorOrNull(env, offscreen() != nullptr, error);
}

JNIEXPORT jstring JNICALL Java_com_korvanite_tellumbo_check_GlProbe_recreateContext(JNIEnv* env,
                                                                                    jclass) {
    std::string error = "no context was made";
    const bool ok = offscreen() && offscreen()->recreateContext(error);
    return errorOrNull(env, ok, error);
}

// Straight RGBA, rows from the top.
JNIEXPORT jbyteArray JNICALL Java_com_korvanite_tellumbo_check_GlProbe_readPixels(JNIEnv* env,
                                                                                  jclass) {
    if (!offscreen())
        return nullptr;
    const std::vector<std::uint8_t> rgba = offscreen()->readPixels();
    jbyteArray out = env->NewByteArray(static_cast<jsize>(rgba.size()));
    if (out != nullptr)
        env->SetByteArrayRegion(out, 0, static_cast<jsize>(rgba.size()),
                                reinterpret_cast<const jbyte*>(rgba.data()));
    return out;
}

// The first GL error since the last ask (GL_NO_ERROR, 0, when none).
JNIEXPORT jint JNICALL Java_com_korvanite_tellumbo_check_GlProbe_takeError(JNIEnv*, jclass) {
    GLenum first = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    return static_cast<jint>(first);
}

JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_check_GlProbe_finish(JNIEnv*, jclass) {
    glFinish();
}

// No context current on this thread any more (the one made stays).
JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_check_GlProbe_releaseContext(JNIEnv*, jclass) {
    eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

JNIEXPORT jint JNICALL Java_com_korvanite_tellumbo_check_GlProbe_lastDrawCalls(JNIEnv*, jclass) {
    return NativeEntry::shell().lastDrawCalls();
}

JNIEXPORT jlong JNICALL Java_com_korvanite_tellumbo_check_GlProbe_framesDrawn(JNIEnv*, jclass) {
    return static_cast<jlong>(NativeEntry::shell().framesDrawn());
}

// What the game makes of `text` drawn by `renderer`: "none" when it cannot
// use the renderer, "empty", or "W x H" and the first pixel's RGBA in hex.
JNIEXPORT jstring JNICALL Java_com_korvanite_tellumbo_check_GlProbe_drawText(JNIEnv* env, jclass,
                                                                             jobject renderer,
                                                                             jstring text) {
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    engine::JniHostAccess access;
    access.setJavaVM(vm);
    const char* chars = env->GetStringUTFChars(text, nullptr);
    const std::string asked = chars != nullptr ? chars : "";
    env->ReleaseStringUTFChars(text, chars);
    const auto bridge = JniTextRenderer::create(env, renderer, access);
    if (!bridge)
        return env->NewStringUTF("none");
    const auto pixels = bridge->render(asked, "", 20, 0, render::Canvas::Align::Left);
    if (pixels.empty())
        return env->NewStringUTF("empty");
    char answer[64];
    std::snprintf(answer, sizeof answer, "%d x %d %02x%02x%02x%02x", pixels.width, pixels.height,
                  pixels.rgba[0], pixels.rgba[1], pixels.rgba[2], pixels.rgba[3]);
    return env->NewStringUTF(answer);
}

} // extern "C"
