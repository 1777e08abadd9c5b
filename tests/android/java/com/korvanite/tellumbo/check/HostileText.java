package com.korvanite.tellumbo.check;

import com.korvanite.tellumbo.TellumboText;

/**
 * A text renderer whose reply is named by the text it is asked for: every
 * way a host's reply can be wrong, and two right ones.
 */
final class HostileText implements TellumboText {
    @Override
    public int[] render(String text, String fontName, int sizePx, int wrapPx, int align) {
        switch (text) {
        case "right":
            return new int[] {2, 1, 0xFFFFFFFF, 0x80FF0000};
        case "half red":
            return new int[] {1, 1, 0x80FF0000};
        case "nothing to draw":
            return new int[] {0, 0};
        case "null":
            return null;
        case "no ints":
            return new int[0];
        case "a width alone":
            return new int[] {3};
        case "pixels missing":
            return new int[] {2, 2, 1, 2, 3};
        case "pixels over":
            return new int[] {1, 1, 1, 2};
        case "negative width":
            return new int[] {-1, 5, 0, 0, 0, 0, 0};
        case "zero height":
            return new int[] {4, 0, 0, 0, 0, 0};
        case "over a side":
            return new int[] {4097, 1};
        case "sizes that overflow":
            return new int[] {Integer.MAX_VALUE, Integer.MAX_VALUE, 0};
        case "sides fit, pixels too many":
            return new int[] {4096, 4096};
        case "throws":
            throw new IllegalStateException("no font today");
        default:
            return new int[] {1, 1, 0};
        }
    }
}
