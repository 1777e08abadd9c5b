package com.korvanite.tellumbo.check;

import com.korvanite.tellumbo.TellumboRenderer;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The runner's input script, played as a phone's shell reports it: design
 * units turned into surface pixels (a 640-wide frame: the same numbers, y
 * from the top), each finger's landing and lifting an event of its own, the
 * moves of one frame one event with every finger. Knows the commands a
 * phone has: down, move, up, tap, swipe, back, background, foreground, quit.
 */
final class Script {
    private static final class Step {
        final int frame;
        final String op;
        final int finger;
        final float x;
        final float y;

        Step(int frame, String op, int finger, float x, float y) {
            this.frame = frame;
            this.op = op;
            this.finger = finger;
            this.x = x;
            this.y = y;
        }
    }

    private final List<Step> steps = new ArrayList<>();
    // Where each frame's steps start in `steps`, so that a frame costs the
    // shell only its own events.
    private final Map<Integer, Integer> firstStepOf = new java.util.HashMap<>();
    private int quitFrame = -1;

    static Script read(Path file) throws IOException {
        Script script = new Script();
        for (String raw : Files.readAllLines(file)) {
            String line = raw.replaceAll("#.*", "").trim();
            if (!line.isEmpty()) {
                script.add(line.split("\\s+"));
            }
        }
        if (script.quitFrame < 0) {
            throw new IllegalArgumentException(file + " has no quit");
        }
        // Stable: a frame's commands keep the file's order.
        script.steps.sort((a, b) -> Integer.compare(a.frame, b.frame));
        for (int i = script.steps.size() - 1; i >= 0; i--) {
            script.firstStepOf.put(script.steps.get(i).frame, i);
        }
        return script;
    }

    private void add(String[] w) {
        int frame = Integer.parseInt(w[0]);
        switch (w[1]) {
        case "down":
        case "move":
        case "up":
            steps.add(new Step(frame, w[1], Integer.parseInt(w[2]), Float.parseFloat(w[3]),
                    Float.parseFloat(w[4])));
            break;
        case "tap":
            steps.add(new Step(frame, "down", 0, Float.parseFloat(w[2]), Float.parseFloat(w[3])));
            steps.add(new Step(frame + 1, "up", 0, Float.parseFloat(w[2]),
                    Float.parseFloat(w[3])));
            break;
        case "swipe":
            steps.add(new Step(frame, "down", 0, Float.parseFloat(w[2]), Float.parseFloat(w[3])));
            steps.add(new Step(frame + 1, "move", 0, Float.parseFloat(w[4]),
                    Float.parseFloat(w[5])));
            steps.add(new Step(frame + 1, "up", 0, Float.parseFloat(w[4]),
                    Float.parseFloat(w[5])));
            break;
        case "back":
        case "background":
        case "foreground":
            steps.add(new Step(frame, w[1], 0, 0, 0));
            break;
        case "quit":
            quitFrame = frame;
            break;
        default:
            throw new IllegalArgumentException("not a phone's command: " + String.join(" ", w));
        }
    }

    /** How many frames run: the quit's frame. */
    int frames() {
        return quitFrame;
    }

    /** Reports the frame's events to the renderer; answers how many calls that took. */
    int play(int frame, TellumboRenderer renderer, int height) {
        int calls = 0;
        boolean movesSent = false;
        Integer first = firstStepOf.get(frame);
        for (int i = first == null ? steps.size() : first;
                i < steps.size() && steps.get(i).frame == frame; i++) {
            Step step = steps.get(i);
            float px = step.x;
            float py = height - step.y;
            switch (step.op) {
            case "down":
                renderer.nativeTouchesBegin(step.finger, px, py);
                break;
            case "up":
                renderer.nativeTouchesEnd(step.finger, px, py);
                break;
            case "move":
                if (movesSent) {
                    continue;
                }
                movesSent = true;
                sendMoves(frame, i, renderer, height);
                break;
            case "back":
                renderer.nativeKeyBack();
                break;
            case "background":
                renderer.nativeOnPause();
                break;
            case "foreground":
                renderer.nativeOnResume();
                break;
            default:
                throw new IllegalStateException(step.op);
            }
            calls++;
        }
        return calls;
    }

    // Every finger that moves in the frame, where it moved last, in the
    // order the fingers first moved.
    private void sendMoves(int frame, int first, TellumboRenderer renderer, int height) {
        Map<Integer, float[]> fingers = new LinkedHashMap<>();
        for (int k = first; k < steps.size() && steps.get(k).frame == frame; k++) {
            Step step = steps.get(k);
            if (step.op.equals("move")) {
                fingers.put(step.finger, new float[] {step.x, height - step.y});
            }
        }
        int[] ids = new int[fingers.size()];
        float[] xs = new float[ids.length];
        float[] ys = new float[ids.length];
        int n = 0;
        for (Map.Entry<Integer, float[]> entry : fingers.entrySet()) {
            ids[n] = entry.getKey();
            xs[n] = entry.getValue()[0];
            ys[n] = entry.getValue()[1];
            n++;
        }
        renderer.nativeTouchesMove(ids, xs, ys);
    }
}
