/*
 * Draws a text by calling a method of a Java object and copying the int array it answers. create()
 * finds the method once and takes a global reference, which the destructor gives back. render()
 * makes the Java strings, calls, looks for an exception, has HostTextReply check the header and
 * only then copies the pixels. A text that fails at any of these steps comes back as empty pixels.
 */
#include "android/JniTextRenderer.hpp"

#include <vector>

#include "android/HostTextReply.hpp"
#include "engine/JniHostAccess.hpp"
#include "engine/Log.hpp"

namespace {

constexpr const char* kRenderSignature = "(Ljava/lang/String;Ljava/lang/String;III)[I";

// The log shows what was asked for, not all of a long text.
std::string shortened(const std::string& text) {
    constexpr std::size_t kShown = 24;
    if (text.size() <= kShown)
        return text;
    // text[cut] exists because the text is longer than 24 bytes. If a three-byte character starts
    // at byte 23, bytes 24 and 25 are continuations, so cut steps back to 23 and the character is
    // left out whole.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 character
    return text.substr(0, cut) + "…";
}

// TellumboText's ALIGN_LEFT, ALIGN_CENTER and ALIGN_RIGHT.
jint alignOf(render::Canvas::Align align) {
    switch (align) {
    case render::Canvas::Align::Left:
        return 0;
    case render::Canvas::Align::Center:
        return 1;
    case render::Canvas::Align::Right:
        return 2;
    }
    return 0;
}

} // namespace

std::unique_ptr<JniTextRenderer> JniTextRenderer::create(JNIEnv* env, jobject text,
                                                         const engine::JniHostAccess& access) {
    if (text == nullptr) {
        engine::Log::untraced("texts: the host gave no text renderer; labels are not drawn");
        return nullptr;
    }
    jclass type = env->GetObjectClass(text);
    jmethodID render = engine::JniHostAccess::instanceMethod(env, type, "render", kRenderSignature);
    // The method ID stays valid without this reference, as long as the class is loaded; the global
    // reference to the object sees to that.
    env->DeleteLocalRef(type);
    if (render == nullptr) {
        engine::Log::untraced("texts: the host's text renderer lacks int[] render(String, "
                              "String, int, int, int); labels are not drawn");
        return nullptr;
    }
    // The reference passed in is local and ends with the native call, while later frames need the
    // object. The new renderer owns the global one.
    return std::make_unique<JniTextRenderer>(access, env->NewGlobalRef(text), render);
}

JniTextRenderer::~JniTextRenderer() {
    if (JNIEnv* env = m_access.environment())
        env->DeleteGlobalRef(m_text);
}

render::PixelSource::Pixels JniTextRenderer::render(const std::string& text,
                                                    const std::string& fontName, int sizePx,
                                                    int wrapPx, render::Canvas::Align align) {
    JNIEnv* env = m_access.environment();
    if (env == nullptr)
        return {};
    jstring jtext = engine::JniHostAccess::newString(env, text);
    jstring jfont = engine::JniHostAccess::newString(env, fontName);
    // An exception left pending would surface in Java after the native call and forbids most JNI
    // calls until it is cleared.
    if (jtext == nullptr || jfont == nullptr) {
        if (env->ExceptionCheck())
            env->ExceptionClear();
        if (jtext != nullptr)
            env->DeleteLocalRef(jtext);
        if (jfont != nullptr)
            env->DeleteLocalRef(jfont);
        return {};
    }
    auto reply = static_cast<jintArray>(
        env->CallObjectMethod(m_text, m_render, jtext, jfont, static_cast<jint>(sizePx),
                              static_cast<jint>(wrapPx), alignOf(align)));
    // DeleteLocalRef is one of the few JNI calls allowed while an exception is pending, so the
    // strings can go before the check.
    env->DeleteLocalRef(jtext);
    env->DeleteLocalRef(jfont);
    if (env->ExceptionCheck()) {
        engine::Log::untraced("texts: drawing \"%s\" threw %s; not drawn", shortened(text).c_str(),
                              engine::JniHostAccess::takePendingException(env).c_str());
        return {};
    }
    if (reply == nullptr)
        return {};
    const auto length = static_cast<std::size_t>(env->GetArrayLength(reply));
    // Stays zero for a reply under two ints; reading the region anyway would throw.
    jint header[2] = {0, 0};
    if (length >= 2)
        env->GetIntArrayRegion(reply, 0, 2, header);
    std::string why;
    if (!HostTextReply::fits(length, header[0], header[1], why)) {
        env->DeleteLocalRef(reply);
        if (!why.empty())
            engine::Log::untraced("texts: the host drew \"%s\" as %s; not drawn",
                                  shortened(text).c_str(), why.c_str());
        return {};
    }
    // fits() has made length - 2 equal to width x height and above zero, so this cannot wrap and
    // memory is reserved only for an accepted size.
    std::vector<jint> argb(length - 2);
    env->GetIntArrayRegion(reply, 2, static_cast<jsize>(argb.size()), argb.data());
    env->DeleteLocalRef(reply);
    return HostTextReply::toPixels(header[0], header[1], argb.data());
}
