package com.korvanite.tellumbo;

/** The Android shell's renderer, reduced to its native methods. */
public class TellumboRenderer {
    /** The renderer's surface was created (again) with this size. */
    public native void nativeInit(int width, int height);

    /** How many times the application launched in this process. */
    public static native int nativeLaunchCount();
}
