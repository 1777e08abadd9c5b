package com.korvanite.tellumbo.check;

import com.korvanite.tellumbo.TellumboSoundPlayer;
import java.util.ArrayList;
import java.util.List;

/** A sound player that plays nothing and keeps every call, one a line. */
final class RecordingPlayer implements TellumboSoundPlayer {
    private final List<String> calls = new ArrayList<>();
    private int nextEffect = 1;

    private synchronized void record(String call) {
        calls.add(call);
    }

    synchronized List<String> calls() {
        return new ArrayList<>(calls);
    }

    synchronized int count(String prefix) {
        int n = 0;
        for (String call : calls) {
            if (call.startsWith(prefix)) {
                n++;
            }
        }
        return n;
    }

    @Override
    public void playBackgroundMusic(String path, boolean loop) {
        record("playBackgroundMusic " + path + " " + loop);
    }

    @Override
    public void stopBackgroundMusic(boolean releaseData) {
        record("stopBackgroundMusic " + releaseData);
    }

    @Override
    public void pauseBackgroundMusic() {
        record("pauseBackgroundMusic");
    }

    @Override
    public void resumeBackgroundMusic() {
        record("resumeBackgroundMusic");
    }

    @Override
    public void preloadBackgroundMusic(String path) {
        record("preloadBackgroundMusic " + path);
    }

    @Override
    public synchronized int playEffect(String path, boolean loop, float pitch, float pan,
                                       float gain) {
        record("playEffect " + path);
        return nextEffect++;
    }

    @Override
    public void pauseAllEffects() {
        record("pauseAllEffects");
    }

    @Override
    public void resumeAllEffects() {
        record("resumeAllEffects");
    }

    @Override
    public void stopAllEffects() {
        record("stopAllEffects");
    }
}
