package com.korvanite.tellumbo;

/**
 * Draws the game's texts, which the native library has no fonts for: on a
 * phone with a Paint on a Bitmap's Canvas. Called on the render thread, once
 * for each text the game shows (and again after a lost GL context, when every
 * texture is made anew).
 */
public interface TellumboText {
    int ALIGN_LEFT = 0;
    int ALIGN_CENTER = 1;
    int ALIGN_RIGHT = 2;

    /**
     * The text in white on transparent, in the font named (a font file of the
     * package such as "Marker Felt.ttf"; the system's own when there is none
     * of that name or the name is empty), sizePx pixels, its lines broken to
     * fit wrapPx pixels (0: only at its newlines), each line aligned as asked
     * within the widest.
     *
     * @return the width, the height, then width × height pixels as ARGB, not
     *     premultiplied, rows from the top, as
     *     {@code bitmap.getPixels(reply, 2, width, 0, 0, width, height)}
     *     writes them; {0, 0} or null when there is nothing to draw
     */
    int[] render(String text, String fontName, int sizePx, int wrapPx, int align);
}
