package com.korvanite.tellumbo.check;

import com.korvanite.tellumbo.TellumboText;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.text.BreakIterator;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * The game's texts drawn as a phone's Paint draws them on a Bitmap, with
 * java.awt (headless): the system's sans-serif font, lines broken where a
 * line may break, white on transparent. Counts what it is asked.
 */
final class AwtText implements TellumboText {
    private int calls = 0;
    private final Set<String> distinct = new HashSet<>();

    @Override
    public synchronized int[] render(String text, String fontName, int sizePx, int wrapPx,
            int align) {
        calls++;
        distinct.add(text + "|" + fontName + "|" + sizePx + "|" + wrapPx + "|" + align);
        Font font = new Font(Font.SANS_SERIF, Font.PLAIN, sizePx);
        BufferedImage scratch = new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB);
        Graphics2D measure = scratch.createGraphics();
        FontMetrics metrics = measure.getFontMetrics(font);
        List<String> lines = new ArrayList<>();
        for (String paragraph : text.split("\n", -1)) {
            wrap(paragraph, metrics, wrapPx, lines);
        }
        measure.dispose();
        int width = 0;
        for (String line : lines) {
            width = Math.max(width, metrics.stringWidth(line));
        }
        int height = lines.size() * metrics.getHeight();
        if (width == 0 || height == 0) {
            return new int[] {0, 0};
        }
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
        Graphics2D draw = image.createGraphics();
        draw.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING,
                RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        draw.setFont(font);
        draw.setColor(Color.WHITE);
        for (int i = 0; i < lines.size(); i++) {
            int w = metrics.stringWidth(lines.get(i));
            int x = align == ALIGN_LEFT ? 0 : align == ALIGN_CENTER ? (width - w) / 2 : width - w;
            draw.drawString(lines.get(i), x, i * metrics.getHeight() + metrics.getAscent());
        }
        draw.dispose();
        int[] reply = new int[2 + width * height];
        reply[0] = width;
        reply[1] = height;
        image.getRGB(0, 0, width, height, reply, 2, width);
        return reply;
    }

    /** Greedy: as many pieces between break opportunities as fit a line. */
    private static void wrap(String paragraph, FontMetrics metrics, int wrapPx,
            List<String> lines) {
        if (wrapPx <= 0 || metrics.stringWidth(paragraph) <= wrapPx) {
            lines.add(paragraph);
            return;
        }
        BreakIterator breaks = BreakIterator.getLineInstance();
        breaks.setText(paragraph);
        StringBuilder line = new StringBuilder();
        for (int start = breaks.first(), end = breaks.next(); end != BreakIterator.DONE;
                start = end, end = breaks.next()) {
            String piece = paragraph.substring(start, end);
            if (line.length() > 0 && metrics.stringWidth(line + piece) > wrapPx) {
                lines.add(line.toString());
                line.setLength(0);
            }
            line.append(piece);
        }
        lines.add(line.toString());
    }

    synchronized int calls() {
        return calls;
    }

    synchronized int distinctTexts() {
        return distinct.size();
    }
}
