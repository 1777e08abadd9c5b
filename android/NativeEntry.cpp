#include "android/NativeEntry.hpp"

#include <memory>

#include "engine/Application.hpp"
#include "engine/Director.hpp"
#include "engine/JniHostAccess.hpp"
#include "engine/Log.hpp"
#include "engine/View.hpp"
#include "online/AdNetworks.hpp"
#include "online/AppSettings.hpp"
#include "shell/AppMain.hpp"

namespace {

constexpr const char* kForegroundEvent = "event_come_to_foreground";

engine::JniHostAccess& hostAccess() {
    static engine::JniHostAccess access;
    return access;
}

// The one application object. Made after the director, so that at exit it
// goes before the engine it uses.
std::unique_ptr<AppMain>& application() {
    static std::unique_ptr<AppMain> app;
    return app;
}

int g_launchCount = 0;

} // namespace

jint NativeEntry::onLoad(JavaVM* vm) {
    engine::Application::setName(AppSettings::kApplicationName);
    // The host brings no ad plug-ins of its own yet.
    AdNetworks::registerStandIns();
    hostAccess().setJavaVM(vm);
    engine::HostAccess::install(&hostAccess());
    return JNI_VERSION_1_4;
}

void NativeEntry::initRenderer(int width, int height) {
    auto* director = engine::Director::getInstance();
    if (application()) {
        // The GL context was recreated: our renderer keeps no GL objects, so
        // there is nothing to restore; the application must not start again.
        engine::Log::print("%s", kForegroundEvent);
        return;
    }
    director->getView()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    application() = std::make_unique<AppMain>();
    ++g_launchCount;
    if (application()->run() != 0)
        engine::Log::print("the application did not launch");
}

int NativeEntry::launchCount() {
    return g_launchCount;
}

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    return NativeEntry::onLoad(vm);
}

JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeInit(JNIEnv*, jobject,
                                                                               jint width,
                                                                               jint height) {
    NativeEntry::initRenderer(width, height);
}

JNIEXPORT jint JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeLaunchCount(JNIEnv*,
                                                                                      jclass) {
    return NativeEntry::launchCount();
}

// The host may call this from its own thread; there is nothing to do for it.
JNIEXPORT void JNICALL Java_com_korvanite_gameengine_CommonFunction_backToHome(JNIEnv*, jobject) {}

} // extern "C"
