package com.korvanite.tellumbo;

import com.korvanite.gameengine.CommonFunction;

/**
 * Loads the game library as the Android shell does and initialises the
 * renderer twice, as after a lost GL context: the application must launch
 * once, reach the host through the bridge, and the second initialisation must
 * start nothing again. A shell that set nothing up gave no files folder: no
 * desktop data folder is guessed. Exit status 0 when all holds.
 */
public class NativeEntryCheck {
    private static int failures = 0;

    private static void check(boolean ok, String what) {
        System.out.println((ok ? "ok: " : "FAILED: ") + what);
        if (!ok) {
            failures++;
        }
    }

    private static int count(String calls, String method) {
        int n = 0;
        for (String line : calls.split("\n")) {
            if (line.equals(method) || line.startsWith(method + "|")) {
                n++;
            }
        }
        return n;
    }

    private static void deleteTree(java.io.File file) {
        java.io.File[] children = file.listFiles();
        if (children != null) {
            for (java.io.File child : children) {
                deleteTree(child);
            }
        }
        file.delete();
    }

    public static void main(String[] args) throws Exception {
        // XDG_DATA_HOME and HOME name the working directory: a guessed data
        // folder would show up here.
        java.io.File guessed = new java.io.File("tellumbo");
        deleteTree(guessed);
        System.loadLibrary("tellumbo");
        check(TellumboRenderer.nativeLaunchCount() == 0, "nothing launched by loading the library");

        TellumboRenderer renderer = new TellumboRenderer();
        renderer.nativeInit(720, 1280);
        String firstCalls = CommonFunction.takeCalls();
        check(TellumboRenderer.nativeLaunchCount() == 1, "the first initialisation launches");
        check(count(firstCalls, "initPlayServices") == 1, "the launch reached the host once");
        check(count(firstCalls, "initWebView") == 1, "the launch prepared the web view");
        check(!guessed.exists(), "without a files folder from the shell nothing is written");

        renderer.nativeInit(720, 1280);
        String secondCalls = CommonFunction.takeCalls();
        check(TellumboRenderer.nativeLaunchCount() == 1, "a later initialisation launches nothing");
        check(count(secondCalls, "initPlayServices") == 0, "nor calls the host's set-up again");

        CommonFunction host = new CommonFunction();
        host.backToHome();
        Thread other = new Thread(host::backToHome);
        other.start();
        other.join();
        check(true, "backToHome returns, on any thread");

        System.out.flush();
        // An Android process is killed, never exited: skip exit-time teardown
        // the game never sees on a device.
        Runtime.getRuntime().halt(failures == 0 ? 0 : 1);
    }
}
