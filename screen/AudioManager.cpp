/*
 * Gates background music and effects on one stored switch before passing them to the audio engine.
 * The switch is kept decoded beside the store revision it came from, so a play request decodes it
 * again only once the revision differs. Saving writes to the store alone and leaves the kept value
 * for a later load to replace.
 */
#include "screen/AudioManager.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/AudioEngine.hpp"
#include "engine/KeyValueStore.hpp"
#include "store/EncryptionUtil.hpp"

namespace {

constexpr const char* kSoundKey = "KEY_SOUND";

// Every effect asks for the switch, and decoding it from the store came to a
// quarter of a breaking gem's sound; the store's revision says when to again.
struct KeptSwitch {
    std::uint64_t revision = 0; // no store's
    bool on = true;
};
KeptSwitch g_kept;

bool readSwitch(const engine::KeyValueStore& store) {
    std::string text = store.getStringForKey(kSoundKey, "");
    EncryptionUtil::XORM(text, 0, static_cast<int>(text.size()) - 1, kSoundKey);
    // No entry means a fresh installation, which plays sound.
    if (text.empty())
        return true;
    // Text that is not a number parses as 0, so "0", "2" and "x" all read as off.
    return std::strtol(text.c_str(), nullptr, 10) == 1;
}

} // namespace

bool AudioManager::loadSoundSettings() {
    const engine::KeyValueStore& store = *engine::KeyValueStore::getInstance();
    const std::uint64_t revision = store.getRevision();
    if (g_kept.revision != revision) {
        g_kept.on = readSwitch(store);
        g_kept.revision = revision;
    }
    return g_kept.on;
}

void AudioManager::saveSoundSettings(bool on) {
    char buffer[64] = {};
    std::snprintf(buffer, sizeof buffer, "%d", on ? 1 : 0);
    std::string text(buffer);
    // Same key and index range as in readSwitch, so that the XOR is undone there; for "1" both
    // indexes are 0.
    EncryptionUtil::XORM(text, 0, static_cast<int>(text.size()) - 1, kSoundKey);
    auto* store = engine::KeyValueStore::getInstance();
    store->setStringForKey(kSoundKey, text);
    store->flush();
}

void AudioManager::playBGM(const char* file) {
    if (file == nullptr || !loadSoundSettings())
        return;
    engine::AudioEngine::getInstance()->playBackgroundMusic(file, true);
}

// Music has to be stopped before the switch is saved as off, because afterwards this returns
// without reaching the engine.
void AudioManager::stopBGM() {
    if (!loadSoundSettings())
        return;
    engine::AudioEngine::getInstance()->stopBackgroundMusic(false);
}

void AudioManager::preloadBGM(const char* file) {
    if (file == nullptr)
        return;
    engine::AudioEngine::getInstance()->preloadBackgroundMusic(file);
}

void AudioManager::playEff(const char* file) {
    if (file == nullptr || !loadSoundSettings())
        return;
    engine::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f);
}
