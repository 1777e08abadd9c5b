#pragma once

#include <jni.h>

// What the Android shell calls in the native library: the library load, the
// renderer's initialisation (the first one launches the application, later
// ones follow a recreated GL context) and the host's callbacks.
class NativeEntry {
public:
    // Names the application to the engine, registers its ad plug-ins and hands
    // the VM to the host bridge; answers the JNI version the library needs.
    static jint onLoad(JavaVM* vm);
    static void initRenderer(int width, int height);
    // How many times the application was launched in this process (0 or 1).
    [[nodiscard]] static int launchCount();
};
