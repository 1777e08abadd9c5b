/*
 * Checks that the stored sound switch decides which calls get from AudioManager to the audio
 * backend. The fixture puts a recording backend under the engine, so each call that passes the
 * switch ends up as a text in m_calls, and an empty list means that it was held back. Tests set
 * the switch through the settings or write the scrambled entry straight into the store, then play
 * and compare the list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/AudioBackend.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/KeyValueStore.hpp"
#include "screen/AudioManager.hpp"
#include "store/EncryptionUtil.hpp"
#include "tests/support/EngineFixture.hpp"

namespace {

// Every call the engine passes on, as one text each.
class RecordingAudio : public engine::AudioBackend {
public:
    // Keeps a reference to the caller's list, which must therefore outlive the backend.
    explicit RecordingAudio(std::vector<std::string>& log) : m_log(log) {}

    // The file name is left out of the record, so tests compare the kind of call and its
    // parameters only.
    void playBackgroundMusic(const std::string&, bool loop) override {
        m_log.push_back(std::string("playBGM loop=") + (loop ? "1" : "0"));
    }
    void stopBackgroundMusic(bool releaseData) override {
        m_log.push_back(std::string("stopBGM release=") + (releaseData ? "1" : "0"));
    }
    void pauseBackgroundMusic() override { m_log.push_back("pauseBGM"); }
    void resumeBackgroundMusic() override { m_log.push_back("resumeBGM"); }
    void preloadBackgroundMusic(const std::string&) override { m_log.push_back("preloadBGM"); }
    unsigned playEffect(const std::string&, bool loop, float pitch, float pan,
                        float gain) override {
        // std::to_string prints a float with six decimals and a bool as 0 or 1, hence texts such
        // as "pitch=1.000000" and "loop=0" in the expected lists.
        m_log.push_back("playEff loop=" + std::to_string(loop) + " pitch=" + std::to_string(pitch) +
                        " pan=" + std::to_string(pan) + " gain=" + std::to_string(gain));
        return 1;
    }
    void pauseAllEffects() override { m_log.push_back("pauseEffects"); }
    void resumeAllEffects() override { m_log.push_back("resumeEffects"); }
    void stopAllEffects() override { m_log.push_back("stopEffects"); }

private:
    std::vector<std::string>& m_log;
};

// A store of the test's own and a backend that records what reaches it.
class AudioManagerTest : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The engine takes ownership of the backend, while the list it writes to stays with the
        // fixture.
        engine::AudioEngine::getInstance()->setBackend(std::make_unique<RecordingAudio>(m_calls));
    }

    // What an older version (or a tampered file) may have left under the key.
    static void storeSwitchText(const std::string& plain) {
        // Scrambles with the entry's own key and writes past AudioManager, so texts that
        // saveSoundSettings would not produce can be stored as well.
        std::string text = plain;
        EncryptionUtil::XORM(text, 0, static_cast<int>(text.size()) - 1, "KEY_SOUND");
        engine::KeyValueStore::getInstance()->setStringForKey("KEY_SOUND", text);
    }
    static void playEverything() {
        AudioManager::playBGM("sounds/V708-08.mp3");
        AudioManager::playEff("sounds/S232-03.mp3");
        AudioManager::stopBGM();
    }

    std::vector<std::string> m_calls;
};

TEST_F(AudioManagerTest, StoredSwitchDecidesWhetherSoundPlays) {
    struct Row {
        const char* reason;
        const char* stored; // null: no entry
        bool on;
    };
    // Sound is on when there is no entry or when the text reads as 1. 4294967297 is 2^32 + 1 and
    // would turn into 1 if it were cut to 32 bits, so it must be refused as a whole.
    const std::vector<Row> rows = {
        {"fresh installation", nullptr, true},
        {"switched off", "0", false},
        {"switched on", "1", true},
        {"2 is not on", "2", false},
        {"negative", "-1", false},
        {"garbage", "yes", false},
        {"1 followed by garbage reads as 1", "1x", true},
        {"huge number is not 1", "4294967297", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Removes the entry of the row before; the row with a null text depends on there being
        // none.
        freshStore();
        if (row.stored != nullptr)
            storeSwitchText(row.stored);
        m_calls.clear();

        EXPECT_EQ(AudioManager::loadSoundSettings(), row.on);
        playEverything();
        const std::vector<std::string> played = {
            "playBGM loop=1", "playEff loop=0 pitch=1.000000 pan=0.000000 gain=1.000000",
            "stopBGM release=0"};
        // With the switch off, stopBGM is held back too, so nothing at all reaches the backend.
        EXPECT_EQ(m_calls, row.on ? played : std::vector<std::string>{});
    }
}

TEST_F(AudioManagerTest, SavingStoresTheScrambledSwitchAndActsAtOnce) {
    AudioManager::saveSoundSettings(false);
    // One character is scrambled with the first character of the key only: 0x30 ^ 0x4B is 0x7B,
    // the brace, and 0x31 ^ 0x4B below is 0x7A, the 'z'.
    EXPECT_EQ(engine::KeyValueStore::getInstance()->getStringForKey("KEY_SOUND"), "{"); // '0'^'K'
    EXPECT_FALSE(AudioManager::loadSoundSettings());
    AudioManager::playEff("sounds/S232-03.mp3");
    EXPECT_TRUE(m_calls.empty());

    AudioManager::saveSoundSettings(true);
    EXPECT_EQ(engine::KeyValueStore::getInstance()->getStringForKey("KEY_SOUND"), "z"); // '1'^'K'
    AudioManager::playEff("sounds/S232-03.mp3");
    EXPECT_EQ(m_calls.size(), 1u);
}

// The switch is kept between effects; whoever writes the key, or a store
// opened on other data, is heard at the next one.
TEST_F(AudioManagerTest, TheNextEffectFollowsAnyChangeOfTheStoredSwitch) {
    // Plays one effect and tells whether exactly one call came through. The list is cleared first,
    // so each answer stands for itself.
    const auto plays = [this] {
        m_calls.clear();
        AudioManager::playEff("sounds/S232-03.mp3");
        return m_calls.size() == 1;
    };
    EXPECT_TRUE(plays());
    storeSwitchText("0");
    EXPECT_FALSE(plays()) << "written past the settings";
    // Asks again without a change in between, so that the kept value is used and must still be
    // off.
    EXPECT_FALSE(plays());
    storeSwitchText("1");
    EXPECT_TRUE(plays());
    storeSwitchText("0");
    // Writing out the store between the change and the effect must not hide the change.
    engine::KeyValueStore::getInstance()->flush();
    EXPECT_FALSE(plays());
    freshStore();
    EXPECT_TRUE(plays()) << "a store opened afresh, with no entry";
}

TEST_F(AudioManagerTest, SavedSwitchIsFlushedAtOnce) {
    AudioManager::saveSoundSettings(false);
    // A second store opened on the same database sees only what has been written out, not what the
    // first still holds in memory.
    const engine::KeyValueStore other(engine::KeyValueStore::getInstance()->getDatabasePath());
    EXPECT_EQ(other.getStringForKey("KEY_SOUND"), "{");
}

TEST_F(AudioManagerTest, PreloadHappensWhateverTheSwitch) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        AudioManager::saveSoundSettings(on);
        m_calls.clear();
        // Unlike playing, preloading does not ask the switch, so the same call arrives in both
        // rounds.
        AudioManager::preloadBGM("sounds/439-16.mp3");
        EXPECT_EQ(m_calls, std::vector<std::string>{"preloadBGM"});
    }
}

TEST_F(AudioManagerTest, EachPlayReplacesTheMusicAndLoops) {
    AudioManager::playBGM("sounds/439-16.mp3");
    AudioManager::playBGM("sounds/MIX1-224.mp3");
    // No stop is sent between the two; replacing the running music is left to the backend.
    const std::vector<std::string> expected = {"playBGM loop=1", "playBGM loop=1"};
    EXPECT_EQ(m_calls, expected);
}

TEST_F(AudioManagerTest, NullFileNamesAreIgnored) {
    // The store has no entry, so sound is on and the empty list is due to the null names, not to
    // the switch.
    AudioManager::playBGM(nullptr);
    AudioManager::playEff(nullptr);
    AudioManager::preloadBGM(nullptr);
    EXPECT_TRUE(m_calls.empty());
}

} // namespace
