package com.korvanite.tellumbo.check;

/**
 * Host calls from a thread the game starts itself, through the game's own
 * bridge (a small test library linked to the game's). Each answers
 * "found:TEXT" or "not found".
 */
final class ThreadProbe {
    static void load(String path) {
        System.load(path);
    }

    /** The bridge's call of the host class's static method, on a new native thread. */
    static native String callOnNativeThread(String method, String signature);

    /** The same call on this thread, inside a native method of this class. */
    static native String callHere(String method, String signature);

    /** Whether FindClass finds the class on a new native thread. */
    static native boolean findClassOnNativeThread(String cls);

    private ThreadProbe() {}
}
