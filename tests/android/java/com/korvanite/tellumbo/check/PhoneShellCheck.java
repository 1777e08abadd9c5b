package com.korvanite.tellumbo.check;

import com.korvanite.gameengine.CommonFunction;
import com.korvanite.tellumbo.TellumboRenderer;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.stream.Stream;
import javax.imageio.ImageIO;

/**
 * The game as a phone plays it, on the JDK: this shell loads the library,
 * gives it a scratch files folder, its assets through an asset reader, a
 * sound player and (through LD_LIBRARY_PATH) a system log, and drives
 * frames, touches, the Back key, pause and resume through the renderer's
 * native methods only. It plays a script (the runner's format) from the
 * splash screen to stage 5's clear screen, and the trace must be the
 * runner's for the same script, byte for byte. Then it calls the host from
 * threads the game starts itself. Exit status 0 when all holds.
 *
 * Arguments: the runner, the script, the source tree's assets, a scratch
 * folder, the thread probe library, the system log file.
 */
public final class PhoneShellCheck {
    private static final int WIDTH = 640;
    private static final int HEIGHT = 960;
    private static final long STEP_NANOS = 16_666_667L;
    private static final String SEED = "5";
    private static final String MUSIC = "hd/sounds/V708-08.mp3";
    private static final String PICTURE = "hd/1.home/bg_home.png";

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
        Path sourceAssets = Paths.get(args[2]);
        Path work = Paths.get(args[3]);
        String probeLibrary = args[4];
        Path systemLog = Paths.get(args[5]);

        deleteTree(work);
        Path assets = makeAssets(sourceAssets, work.resolve("assets"));
        Path seeded = work.resolve("seeded");
        seedFirstFourStages(runner, assets, seeded);
        Path runnerData = copyTree(seeded, work.resolve("runner-data"));
        Path phoneFiles = copyTree(seeded, work.resolve("phone-files"));
        Files.deleteIfExists(systemLog);

        Script script = Script.read(scriptFile);
        Path runnerTrace = work.resolve("runner.jsonl");
        run(runner, "--headless", "--seed", SEED, "--epoch", "0", "--lang", "en", "--data-dir",
                runnerData.toString(), "--assets", assets.toString(), "--script",
                scriptFile.toString(), "--trace", runnerTrace.toString());

        // As the runner's host answers: the device language, false, zero.
        CommonFunction.configure(hex("en"), false, false, 0, 0L, "");
        FolderAssets reader = new FolderAssets(assets);
        RecordingPlayer player = new RecordingPlayer();
        Path phoneTrace = work.resolve("phone.jsonl");
        long start = System.nanoTime();
        TellumboRenderer.nativeSetUp(new String[] {"files_dir", phoneFiles.toString(),
                "language", "en", "trace", phoneTrace.toString(), "seed", SEED, "epoch", "0"},
                reader, player);
        TellumboRenderer renderer = new TellumboRenderer();
        renderer.nativeInit(WIDTH, HEIGHT);
        renderer.nativeSurfaceChanged(WIDTH, HEIGHT);
        int downCalls = 3;
        long loopStart = System.nanoTime();
        for (int frame = 0; frame < script.frames(); frame++) {
            downCalls += script.play(frame, renderer, HEIGHT);
            renderer.nativeRender(frame == 0 ? 0 : STEP_NANOS);
            downCalls++;
        }
        long loopNanos = System.nanoTime() - loopStart;
        long phoneNanos = System.nanoTime() - start;

        List<String> expected = gameLines(Files.readAllLines(runnerTrace));
        List<String> got = Files.readAllLines(phoneTrace);
        check(!expected.isEmpty() && sameLines(expected, got),
                "the trace is the runner's for the same script (" + got.size() + " lines)");
        check(got.stream().anyMatch(line -> line.contains("\"event\":\"result\"")
                        && line.contains("\"outcome\":\"clear\"") && line.contains("\"stage\":5")),
                "stage 5 is cleared");
        check(TellumboRenderer.nativeLaunchCount() == 1, "the application launched once");
        check(player.count("preloadBackgroundMusic " + MUSIC) == 1,
                "the title music was preloaded through the host's player, once");
        check(player.count("playBackgroundMusic " + MUSIC + " true") >= 2,
                "the title music played through the host's player, again after the background");
        check(player.count("pauseBackgroundMusic") == 1 && player.count("pauseAllEffects") == 1,
                "going to the background paused the sound");
        check(reader.readsOf(PICTURE) == 1 && reader.mostHasCallsForOneName() == 1,
                "each asset was asked about once, a picture read once");
        List<String> logged = Files.exists(systemLog) ? Files.readAllLines(systemLog)
                                                      : new ArrayList<>();
        check(logged.contains("4 tellumbo: TRIVO login: no service address set; nothing sent"),
                "the log went to the system log (" + logged.size() + " lines)");
        check(Files.isRegularFile(phoneFiles.resolve("tellumbo.sqlite")),
                "the progress is saved in the files folder");

        renderer.nativeInit(WIDTH, HEIGHT);
        check(TellumboRenderer.nativeLaunchCount() == 1,
                "a recreated GL context launches nothing");

        checkThreads(probeLibrary);

        int frames = script.frames();
        long hostCalls = got.stream().filter(line -> line.contains("\"event\":\"host\"")).count();
        int upCalls = (int) hostCalls + player.calls().size() + reader.calls();
        System.out.printf("figures: %d frames; calls into the library %d (%.3f a frame); calls"
                        + " into Java %d: host %d, sound %d, assets %d (%.3f a frame)%n",
                frames, downCalls, downCalls / (double) frames, upCalls, hostCalls,
                player.calls().size(), reader.calls(), upCalls / (double) frames);
        System.out.printf("figures: the frame loop %.1f ms (%.1f us a frame), set-up to the"
                        + " last frame %.1f ms%n",
                loopNanos / 1e6, loopNanos / 1e3 / frames, phoneNanos / 1e6);
        System.out.flush();
        // An Android process is killed, never exited: skip exit-time teardown
        // the game never sees on a device.
        Runtime.getRuntime().halt(failures == 0 ? 0 : 1);
    }

    /**
     * The bridge caches its look-ups when the library loads. A thread the
     * game starts itself sees only the system's classes (here, as on a
     * phone): cached calls work there, an uncached call fails there and works
     * on a thread of the host's. Every thread the bridge attached is
     * detached again.
     */
    private static void checkThreads(String probeLibrary) {
        ThreadProbe.load(probeLibrary);
        String cls = "com/korvanite/gameengine/CommonFunction";
        String text = "()Ljava/lang/String;";
        check(!ThreadProbe.findClassOnNativeThread(cls),
                "a native thread's FindClass does not see the host class");
        check(ThreadProbe.findClassOnNativeThread("java/lang/String"),
                "a native thread's FindClass sees the system's classes");
        CommonFunction.takeCalls();
        check(ThreadProbe.callOnNativeThread("getApplicationLanguage", text).equals("found:en"),
                "a cached host call works from a thread the game started");
        check(ThreadProbe.callOnNativeThread("isWebViewVisible", "()Z").equals("found:false"),
                "another one too");
        check(CommonFunction.takeCalls().equals("getApplicationLanguage\nisWebViewVisible"),
                "the host received both");
        check(ThreadProbe.callOnNativeThread("takeCalls", text).equals("not found"),
                "an uncached host call fails from a thread the game started");
        check(ThreadProbe.callHere("callCount", "()I").startsWith("found:"),
                "an uncached host call works on the host's own thread");
        check(CommonFunction.liveThreadsNamed("tellumbo-native") == 0,
                "the threads the bridge attached are detached");
    }

    /** The game's own events; anything else at the start is the runner's header. */
    private static final List<String> GAME_EVENTS = List.of("scene", "sound", "log", "store",
            "host", "http", "http-done", "ads", "result", "state", "end");

    private static boolean isGameEvent(String line) {
        for (String event : GAME_EVENTS) {
            if (line.contains("\"event\":\"" + event + "\"")) {
                return true;
            }
        }
        return false;
    }

    /** The runner's lines of the game: without a run header or the end line. */
    static List<String> gameLines(List<String> lines) {
        List<String> game = new ArrayList<>(lines);
        while (!game.isEmpty() && !isGameEvent(game.get(0))) {
            game.remove(0);
        }
        if (!game.isEmpty() && game.get(game.size() - 1).contains("\"event\":\"end\"")) {
            game.remove(game.size() - 1);
        }
        return game;
    }

    static boolean sameLines(List<String> expected, List<String> got) {
        for (int i = 0; i < Math.max(expected.size(), got.size()); i++) {
            String want = i < expected.size() ? expected.get(i) : "(nothing)";
            String have = i < got.size() ? got.get(i) : "(nothing)";
            if (!want.equals(have)) {
                System.out.println("line " + (i + 1) + " differs:\n  runner: " + want
                        + "\n  phone:  " + have);
                return false;
            }
        }
        return true;
    }

    /**
     * The source tree's assets, a sound and a picture: the runner and the
     * phone both find them, the phone through its reader.
     */
    private static Path makeAssets(Path source, Path target) throws IOException {
        copyTree(source, target);
        Path music = target.resolve(MUSIC);
        Files.createDirectories(music.getParent());
        Files.write(music, "not really music".getBytes(StandardCharsets.US_ASCII));
        Path picture = target.resolve(PICTURE);
        Files.createDirectories(picture.getParent());
        ImageIO.write(new BufferedImage(64, 32, BufferedImage.TYPE_INT_RGB), "png",
                picture.toFile());
        return target;
    }

    private static void seedFirstFourStages(Path runner, Path assets, Path data)
            throws IOException, InterruptedException {
        Files.createDirectories(data);
        for (int stage = 1; stage <= 4; stage++) {
            run(runner, "--headless", "--start", "game", "--stage", String.valueOf(stage),
                    "--seed", "1", "--epoch", "0", "--autoplay", "--exit-on-result",
                    "--data-dir", data.toString(), "--assets", assets.toString());
        }
    }

    static void run(Path program, String... args)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(program.toString());
        command.addAll(List.of(args));
        Process process = new ProcessBuilder(command)
                .redirectOutput(ProcessBuilder.Redirect.DISCARD)
                .redirectError(ProcessBuilder.Redirect.DISCARD)
                .start();
        int status = process.waitFor();
        if (status != 0) {
            throw new IllegalStateException(String.join(" ", command) + " ended with " + status);
        }
    }

    static Path copyTree(Path source, Path target) throws IOException {
        try (Stream<Path> paths = Files.walk(source)) {
            for (Path path : (Iterable<Path>) paths::iterator) {
                Path to = target.resolve(source.relativize(path).toString());
                if (Files.isDirectory(path)) {
                    Files.createDirectories(to);
                } else {
                    Files.copy(path, to);
                }
            }
        }
        return target;
    }

    static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path path : (Iterable<Path>) paths.sorted(Comparator.reverseOrder())::iterator) {
                Files.delete(path);
            }
        }
    }

    static String hex(String s) {
        StringBuilder out = new StringBuilder();
        for (byte b : s.getBytes(StandardCharsets.UTF_8)) {
            out.append(String.format("%02x", b & 0xff));
        }
        return out.toString();
    }

    private PhoneShellCheck() {}
}
