package com.korvanite.tellumbo.check;

import com.korvanite.gameengine.CommonFunction;
import com.korvanite.tellumbo.TellumboRenderer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Plays a script through the shell and does nothing else, for timing whole
 * processes (bench/PhoneShellBench).
 *
 * Arguments: the script, the assets folder, the files folder, the frames to
 * run at most.
 */
public final class PlayScript {
    public static void main(String[] args) {
        Script script;
        try {
            script = Script.read(Paths.get(args[0]));
        } catch (java.io.IOException e) {
            throw new IllegalArgumentException(e);
        }
        Path assets = Paths.get(args[1]);
        int frames = Math.min(script.frames(), Integer.parseInt(args[3]));
        StringBuilder en = new StringBuilder();
        for (byte b : "en".getBytes(StandardCharsets.UTF_8)) {
            en.append(String.format("%02x", b));
        }
        CommonFunction.configure(en.toString(), false, false, 0, 0L, "");
        TellumboRenderer.nativeSetUp(new String[] {"files_dir", args[2], "language", "en",
                "seed", "5", "epoch", "0"}, new FolderAssets(assets), new RecordingPlayer());
        TellumboRenderer renderer = new TellumboRenderer();
        renderer.nativeInit(640, 960);
        for (int frame = 0; frame < frames; frame++) {
            script.play(frame, renderer, 960);
            renderer.nativeRender(frame == 0 ? 0 : 16_666_667L);
        }
        Runtime.getRuntime().halt(0);
    }

    private PlayScript() {}
}
