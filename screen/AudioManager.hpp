#pragma once

// The one place that decides whether the game makes sound. The switch is read
// from the store ("KEY_SOUND") again whenever the store changed since the last
// call (any writer, any store opened anew); while it is off no music or
// effect is started, paused, resumed or stopped. Preloading always happens.
class AudioManager {
public:
    [[nodiscard]] static bool loadSoundSettings();
    static void saveSoundSettings(bool on);
    static void playBGM(const char* file);
    static void stopBGM();
    static void preloadBGM(const char* file);
    static void playEff(const char* file);
};
