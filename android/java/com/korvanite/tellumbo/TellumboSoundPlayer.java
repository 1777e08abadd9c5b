package com.korvanite.tellumbo;

/**
 * The sound player the game plays through: one piece of music at a time, and
 * effects. Paths name assets of the package. Called on the render thread.
 */
public interface TellumboSoundPlayer {
    void playBackgroundMusic(String path, boolean loop);

    /** releaseData false keeps the loaded music for the next play. */
    void stopBackgroundMusic(boolean releaseData);

    void pauseBackgroundMusic();

    void resumeBackgroundMusic();

    void preloadBackgroundMusic(String path);

    /** An id for the effect, or 0 when it does not play. */
    int playEffect(String path, boolean loop, float pitch, float pan, float gain);

    void pauseAllEffects();

    void resumeAllEffects();

    void stopAllEffects();
}
