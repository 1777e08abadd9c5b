package com.korvanite.tellumbo.check;

import com.korvanite.tellumbo.TellumboText;

/**
 * What GLSurfaceView's render thread has and the JDK has not: an OpenGL ES
 * context current on the calling thread, drawing into a framebuffer of the
 * surface's size (a small test library on EGL's surfaceless platform).
 */
final class GlProbe {
    static void load(String path) {
        System.load(path);
    }

    /** Null when a context is current on this thread; why not otherwise. */
    static native String makeContext(int width, int height);

    /** The context destroyed and a new one made current, as after a lost context. */
    static native String recreateContext();

    /** No context current on this thread any more. */
    static native void releaseContext();

    /** The frame as RGBA, rows from the top. */
    static native byte[] readPixels();

    /** The first GL error since the last ask, 0 for none. */
    static native int takeError();

    static native void finish();

    /** What the shell says of its drawing: the last frame's draw calls, frames drawn. */
    static native int lastDrawCalls();

    static native long framesDrawn();

    /** The game's bridge to a text renderer, asked for one text directly. */
    static native String drawText(TellumboText renderer, String text);

    private GlProbe() {}
}
