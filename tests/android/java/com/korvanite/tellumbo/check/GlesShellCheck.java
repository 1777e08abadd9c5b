package com.korvanite.tellumbo.check;

import com.korvanite.gameengine.CommonFunction;
import com.korvanite.tellumbo.TellumboRenderer;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import javax.imageio.ImageIO;

/**
 * The game drawn as a phone draws it: the shell's frame call renders with
 * OpenGL ES 2 on the context current on its thread (a test library makes
 * one, as GLSurfaceView's render thread has one), pictures decoded by the
 * library from the asset reader's bytes, texts drawn by a Java text renderer.
 * The title and a board in play must be real pictures in few draw calls, the
 * trace must be the runner's for the same script (drawing is no part of the
 * game), and after the context is thrown away and a new one made the next
 * frame must be the same picture, pixel for pixel, with nothing launched
 * again. Exit status 0 when all holds.
 *
 * Arguments: the runner, the script, the source tree's assets, a scratch
 * folder, the GL probe library, the system log file.
 */
public final class GlesShellCheck {
    private static final int WIDTH = 640;
    private static final int HEIGHT = 960;
    private static final long STEP_NANOS = 16_666_667L;
    private static final int TITLE_FRAME = 230;
    private static final int MAX_DRAW_CALLS = 16;
    private static final String PICTURE = "hd/1.home/bg_home.png";
    private static final String FOREGROUND = "event_come_to_foreground";
    // The picture's quarters, as it is written: top left, top right, bottom
    // left, bottom right.
    private static final int[][] QUARTERS = {
        {220, 40, 40}, {40, 220, 40}, {40, 40, 220}, {220, 220, 40}};

    private static int failures = 0;

    private static void check(boolean ok, String what) {
        System.out.println((ok ? "ok: " : "FAILED: ") + what);
        if (!ok) {
            failures++;
        }
    }

    public static void main(String[] args) throws Exception {
        Path runner = Paths.get(args[0]);
        Path scriptFile = Paths.get(args[1]);
        Path work = Paths.get(args[3]);
        String probeLibrary = args[4];
        Path systemLog = Paths.get(args[5]);
        PhoneShellCheck.deleteTree(work);
        Path assets = makeAssets(Paths.get(args[2]), work.resolve("assets"));
        Files.deleteIfExists(systemLog);

        // The game library first, as the shell loads it, then the probe linked to it.
        check(TellumboRenderer.nativeLaunchCount() == 0, "the library is loaded");
        GlProbe.load(probeLibrary);
        checkHostileReplies();
        String why = GlProbe.makeContext(WIDTH, HEIGHT);
        if (why != null) {
            System.out.println("skipped: no OpenGL ES context through EGL: " + why);
            Runtime.getRuntime().halt(0);
        }

        Script script = Script.read(scriptFile);
        Path runnerTrace = work.resolve("runner.jsonl");
        Path runnerData = Files.createDirectories(work.resolve("runner-data"));
        PhoneShellCheck.run(runner, "--headless", "--seed", "1", "--epoch", "0", "--lang", "en",
                "--data-dir", runnerData.toString(), "--assets", assets.toString(), "--script",
                scriptFile.toString(), "--trace", runnerTrace.toString());

        CommonFunction.configure(PhoneShellCheck.hex("en"), false, false, 0, 0L, "");
        FolderAssets reader = new FolderAssets(assets);
        AwtText text = new AwtText();
        Path phoneTrace = work.resolve("phone.jsonl");
        TellumboRenderer.nativeSetUp(new String[] {"files_dir",
                Files.createDirectories(work.resolve("phone-files")).toString(), "language", "en",
                "trace", phoneTrace.toString(), "seed", "1", "epoch", "0"}, reader,
                new RecordingPlayer());
        TellumboRenderer.nativeSetTextRenderer(text);
        TellumboRenderer renderer = new TellumboRenderer();
        renderer.nativeInit(WIDTH, HEIGHT);
        renderer.nativeSurfaceChanged(WIDTH, HEIGHT);
        // A frame call with no step due draws the same scene: the frame after
        // a context loss must be that picture again. Lost on the title (a
        // decoded picture) and on the board (a text).
        int mostDrawCalls = 0;
        int titleDrawCalls = 0;
        byte[] title = null;
        int readsBeforeLoss = 0;
        for (int frame = 0; frame < script.frames(); frame++) {
            script.play(frame, renderer, HEIGHT);
            renderer.nativeRender(frame == 0 ? 0 : STEP_NANOS);
            mostDrawCalls = Math.max(mostDrawCalls, GlProbe.lastDrawCalls());
            if (frame == TITLE_FRAME) {
                titleDrawCalls = GlProbe.lastDrawCalls();
                title = GlProbe.readPixels();
                readsBeforeLoss = reader.readsOf(PICTURE);
                check(sameAfterContextLoss(renderer, "the title"), "the title is the same"
                        + " picture after the context was lost, pixel for pixel");
            }
        }
        int readsAfterLoss = reader.readsOf(PICTURE);
        check(readsAfterLoss == readsBeforeLoss + 1, "its picture was read and decoded again for"
                + " the new context (" + readsBeforeLoss + " reads, then " + readsAfterLoss + ")");
        int boardDrawCalls = GlProbe.lastDrawCalls();
        byte[] board = GlProbe.readPixels();
        save(title, work.resolve("title.png"));
        save(board, work.resolve("board.png"));
        check(GlProbe.takeError() == 0, "no GL error in " + script.frames() + " frames");
        check(GlProbe.framesDrawn() == script.frames() + 2L, "every frame call drew a frame");
        check(mostDrawCalls <= MAX_DRAW_CALLS, "at most " + MAX_DRAW_CALLS
                + " draw calls a frame (title " + titleDrawCalls + ", board " + boardDrawCalls
                + ", most " + mostDrawCalls + ")");
        checkTitle(title);
        checkBoard(board, text);
        // The lost context's notification is the one line the runner has not.
        List<String> expected = PhoneShellCheck.gameLines(Files.readAllLines(runnerTrace));
        List<String> got = Files.readAllLines(phoneTrace);
        long foreground = got.stream().filter(line -> line.contains(FOREGROUND)).count();
        got.removeIf(line -> line.contains(FOREGROUND));
        check(!expected.isEmpty() && PhoneShellCheck.sameLines(expected, got),
                "the trace is the runner's: drawing is no part of the game");
        check(foreground == 1, "the recreated context was reported as a return to the"
                + " foreground, once");

        int textsBefore = text.calls();
        check(sameAfterContextLoss(renderer, "the board"), "the board is the same picture after"
                + " the context was lost, pixel for pixel");
        check(text.calls() > textsBefore, "its texts were drawn again for the new context ("
                + (text.calls() - textsBefore) + ")");
        renderer.nativeTouchesBegin(0, 80, 40); // the pause button
        renderer.nativeTouchesEnd(0, 80, 40);
        for (int frame = 0; frame < 30; frame++) {
            renderer.nativeRender(STEP_NANOS);
        }
        check(GlProbe.takeError() == 0, "no GL error on the new context");
        check(TellumboRenderer.nativeLaunchCount() == 1, "the application launched once");

        timeFrames(renderer);
        List<String> logged = Files.exists(systemLog) ? Files.readAllLines(systemLog) : List.of();
        check(logged.stream().anyMatch(line -> line.contains("no GL context is current")),
                "a frame without a context drew nothing and said so in the log");
        check(logged.stream().anyMatch(line -> line.contains("\"throws\" threw")
                        && line.contains("no font today")),
                "a text renderer that throws is a log line");
        System.out.printf("figures: calls into the text renderer %d over %d frames (%.4f a"
                        + " frame), %d distinct texts, two context losses%n",
                text.calls(), script.frames(), text.calls() / (double) script.frames(),
                text.distinctTexts());
        System.out.flush();
        Runtime.getRuntime().halt(failures == 0 ? 0 : 1);
    }

    /** Every wrong reply is an empty texture and no pending exception; right ones are read. */
    private static void checkHostileReplies() {
        String[][] cases = {
            {"right", "2 x 1 ffffffff"},
            {"half red", "1 x 1 ff000080"},
            {"nothing to draw", "empty"},
            {"null", "empty"},
            {"no ints", "empty"},
            {"a width alone", "empty"},
            {"pixels missing", "empty"},
            {"pixels over", "empty"},
            {"negative width", "empty"},
            {"zero height", "empty"},
            {"over a side", "empty"},
            {"sizes that overflow", "empty"},
            {"sides fit, pixels too many", "empty"},
            {"throws", "empty"},
        };
        HostileText hostile = new HostileText();
        for (String[] c : cases) {
            String got = GlProbe.drawText(hostile, c[0]);
            check(got.equals(c[1]), "the host's reply \"" + c[0] + "\" is " + c[1]
                    + (got.equals(c[1]) ? "" : " (got " + got + ")"));
        }
        check(GlProbe.drawText(null, "right").equals("none"), "no text renderer draws nothing");
    }

    /** The title: the decoded picture the right way up, stand-ins, few colours missing. */
    private static void checkTitle(byte[] title) {
        check(title != null && title.length == WIDTH * HEIGHT * 4, "the title was read back");
        if (title == null) {
            return;
        }
        // bg_home is 64 x 32, its bottom at the frame's bottom, centred.
        int[][] at = {{300, 934}, {340, 934}, {300, 954}, {340, 954}};
        for (int q = 0; q < 4; q++) {
            int[] got = pixel(title, at[q][0], at[q][1]);
            check(Arrays.equals(got, new int[] {QUARTERS[q][0], QUARTERS[q][1], QUARTERS[q][2],
                    255}), "the decoded picture's quarter " + q + " is where it belongs ("
                    + Arrays.toString(got) + ")");
        }
        int[] bar = pixel(title, 20, 732);
        check(Arrays.equals(bar, standIn("1.home/bg_btn.png")),
                "the button bar is its stand-in's colour (" + Arrays.toString(bar) + ")");
        // The picture is small and the rest of the background black.
        check(distinctColours(title) >= 8 && litFraction(title) > 0.25,
                "the title is a picture: " + distinctColours(title) + " colours, "
                        + Math.round(litFraction(title) * 100) + " % not black");
    }

    /** The board with its first hint, the hint's text drawn by the Java renderer. */
    private static void checkBoard(byte[] board, AwtText text) {
        check(text.calls() > 0 && text.calls() == text.distinctTexts(),
                "the text renderer was asked once for each text (" + text.calls() + ")");
        // The hint's text: white where its bubble's stand-in is plain.
        int white = 0;
        for (int y = 380; y < 490; y++) {
            for (int x = 90; x < 550; x++) {
                int[] p = pixel(board, x, y);
                if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
                    white++;
                }
            }
        }
        check(white > 500, "the hint's text is drawn (" + white + " white pixels)");
        check(distinctColours(board) >= 8, "the board is a picture");
    }

    /**
     * The frame drawn again without a step, the context thrown away and a
     * new one made as a phone's host does, the shell told, and the frame
     * drawn once more: the same pixels.
     */
    private static boolean sameAfterContextLoss(TellumboRenderer renderer, String what) {
        renderer.nativeRender(0);
        byte[] before = GlProbe.readPixels();
        String why = GlProbe.recreateContext();
        if (why != null) {
            System.out.println("no new context: " + why);
            return false;
        }
        renderer.nativeInit(WIDTH, HEIGHT);
        renderer.nativeSurfaceChanged(WIDTH, HEIGHT);
        renderer.nativeRender(0);
        byte[] after = GlProbe.readPixels();
        int differing = 0;
        for (int i = 0; i < before.length; i += 4) {
            if (before[i] != after[i] || before[i + 1] != after[i + 1]
                    || before[i + 2] != after[i + 2]) {
                differing++;
            }
        }
        int error = GlProbe.takeError();
        System.out.println(what + " after the loss: " + differing + " pixels differ, GL error "
                + error);
        return differing == 0 && error == 0 && distinctColours(after) >= 8;
    }

    /**
     * The cost of a frame through the shell: the calling thread's CPU time
     * for frames of the board in play, drawn and (no context current) not.
     */
    private static void timeFrames(TellumboRenderer renderer) {
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        int n = 150;
        long drawnCpu = 0;
        long drawnWall = 0;
        for (int pass = 0; pass < 2; pass++) {
            long cpu = threads.getCurrentThreadCpuTime();
            long wall = System.nanoTime();
            for (int frame = 0; frame < n; frame++) {
                renderer.nativeRender(STEP_NANOS);
            }
            GlProbe.finish();
            drawnCpu = threads.getCurrentThreadCpuTime() - cpu;
            drawnWall = System.nanoTime() - wall;
        }
        long drawnBefore = GlProbe.framesDrawn();
        GlProbe.releaseContext();
        long bareCpu = 0;
        long bareWall = 0;
        for (int pass = 0; pass < 2; pass++) {
            long cpu = threads.getCurrentThreadCpuTime();
            long wall = System.nanoTime();
            for (int frame = 0; frame < n; frame++) {
                renderer.nativeRender(STEP_NANOS);
            }
            bareCpu = threads.getCurrentThreadCpuTime() - cpu;
            bareWall = System.nanoTime() - wall;
        }
        check(GlProbe.framesDrawn() == drawnBefore, "without a context nothing is drawn");
        System.out.printf("figures: a frame of the paused board through the shell, drawn: %.0f us"
                        + " of this thread's CPU (%.0f us wall with llvmpipe's own threads);"
                        + " not drawn: %.1f us CPU (%.1f us wall), over %d frames each%n",
                drawnCpu / 1e3 / n, drawnWall / 1e3 / n, bareCpu / 1e3 / n, bareWall / 1e3 / n,
                n);
    }

    /** The stand-in's inner colour of a name, as the library makes it (FNV-1a). */
    private static int[] standIn(String name) {
        int hash = 0x811C9DC5;
        for (byte b : name.getBytes(java.nio.charset.StandardCharsets.UTF_8)) {
            hash ^= b & 0xFF;
            hash *= 16777619;
        }
        return new int[] {64 + (hash & 0xBF), 64 + ((hash >>> 8) & 0xBF),
            64 + ((hash >>> 16) & 0xBF), 255};
    }

    private static int[] pixel(byte[] rgba, int x, int y) {
        int i = (y * WIDTH + x) * 4;
        return new int[] {rgba[i] & 0xFF, rgba[i + 1] & 0xFF, rgba[i + 2] & 0xFF,
            rgba[i + 3] & 0xFF};
    }

    private static int distinctColours(byte[] rgba) {
        Set<Integer> colours = new HashSet<>();
        for (int i = 0; i < rgba.length && colours.size() < 1000; i += 4) {
            colours.add(((rgba[i] & 0xFF) << 16) | ((rgba[i + 1] & 0xFF) << 8)
                    | (rgba[i + 2] & 0xFF));
        }
        return colours.size();
    }

    private static double litFraction(byte[] rgba) {
        int lit = 0;
        for (int i = 0; i < rgba.length; i += 4) {
            if ((rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0) {
                lit++;
            }
        }
        return lit / (rgba.length / 4.0);
    }

    /** For a person looking at what the test saw. */
    private static void save(byte[] rgba, Path file) throws IOException {
        if (rgba == null) {
            return;
        }
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_ARGB);
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                int[] p = pixel(rgba, x, y);
                image.setRGB(x, y, (p[3] << 24) | (p[0] << 16) | (p[1] << 8) | p[2]);
            }
        }
        ImageIO.write(image, "png", file.toFile());
    }

    /** The source tree's assets and the title's picture, in four colours. */
    private static Path makeAssets(Path source, Path target) throws IOException {
        PhoneShellCheck.copyTree(source, target);
        BufferedImage picture = new BufferedImage(64, 32, BufferedImage.TYPE_INT_RGB);
        for (int y = 0; y < 32; y++) {
            for (int x = 0; x < 64; x++) {
                int[] c = QUARTERS[(y < 16 ? 0 : 2) + (x < 32 ? 0 : 1)];
                picture.setRGB(x, y, (c[0] << 16) | (c[1] << 8) | c[2]);
            }
        }
        Path file = target.resolve(PICTURE);
        Files.createDirectories(file.getParent());
        ImageIO.write(picture, "png", file.toFile());
        return target;
    }

    private GlesShellCheck() {}
}
