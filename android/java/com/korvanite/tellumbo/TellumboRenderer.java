package com.korvanite.tellumbo;

/**
 * The game's renderer as the shell drives it: one native method per event of
 * the system, all called on the render thread. The shell sets the game up
 * once, before the surface exists, then reports the surface, every frame with
 * the time since the previous one, the touches in surface pixels (origin top
 * left; each finger lands and lifts in its own event, a move carries every
 * finger that moved), the Back key, and pause and resume.
 */
public class TellumboRenderer {
    static {
        System.loadLibrary("tellumbo");
    }

    /**
     * The shell's settings as keys and values in turn ("files_dir", the app's
     * files folder; "language", the device's two-letter code; the
     * application's settings such as "ca_certificates"), the reader of the
     * package's assets and the sound player; either may be null (the working
     * directory's folders, silence).
     */
    public static native void nativeSetUp(String[] settings, TellumboAssets assets,
                                          TellumboSoundPlayer player);

    /**
     * What draws the game's texts; null, or never called: labels are not
     * drawn. Once, before the surface, on the render thread.
     */
    public static native void nativeSetTextRenderer(TellumboText text);

    /**
     * The surface was created (again, after a lost GL context: every shader
     * and texture is made anew) with this size, its GL context current.
     */
    public native void nativeInit(int width, int height);

    public native void nativeSurfaceChanged(int width, int height);

    /**
     * One frame, elapsedNanos after the previous one: the steps due, then the
     * picture drawn into the framebuffer bound on this thread's GL context.
     */
    public native void nativeRender(long elapsedNanos);

    public native void nativeTouchesBegin(int id, float x, float y);

    public native void nativeTouchesEnd(int id, float x, float y);

    public native void nativeTouchesMove(int[] ids, float[] xs, float[] ys);

    public native void nativeTouchesCancel(int[] ids, float[] xs, float[] ys);

    public native void nativeKeyBack();

    public native void nativeOnPause();

    public native void nativeOnResume();

    /** How many times the application launched in this process. */
    public static native int nativeLaunchCount();
}
