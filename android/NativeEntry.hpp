#pragma once

#include <jni.h>

#include <map>
#include <string>

class PhoneShell;

// What the Android shell calls in the native library: the library load, the
// shell's settings, asset reader, sound player and text renderer, and the
// renderer's events
// (the native methods of com.korvanite.tellumbo.TellumboRenderer), each
// handed to the one PhoneShell.
class NativeEntry {
public:
    // Names the application to the engine, registers its ad plug-ins, sends
    // the log to the system log where there is one, hands the VM to the host
    // bridge and looks up the host class's methods once, while the library's
    // class loader is at hand; answers the JNI version the library needs.
    static jint onLoad(JavaVM* vm);
    // The settings, and the host's asset reader and sound player (each may
    // be null: the folders under the working directory, and silence).
    static void setUp(JNIEnv* env, const std::map<std::string, std::string>& settings,
                      jobject assets, jobject player);
    // The host's text renderer (null: labels are not drawn).
    static void setTextRenderer(JNIEnv* env, jobject text);
    static PhoneShell& shell();
    // How many times the application was launched in this process (0 or 1).
    [[nodiscard]] static int launchCount();
};
