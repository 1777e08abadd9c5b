/*
 * Drives the shared audio engine with a silent backend that records operations as text, then
 * compares that record, the trace and the log with what was asked. A relative name goes in, is
 * traced as given, and reaches the backend as the full path found through the shared file
 * utilities. Both shared instances outlive a test, so the fixture points them at a temporary
 * directory and resets them afterwards. The last two tests build a backend of their own and check
 * how its record is shortened, without the engine.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/AudioEngine.hpp"
#include "engine/FileUtils.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TraceCapture.hpp"

namespace {

using engine::AudioEngine;
using engine::SilentAudioBackend;
using testsupport::LogCapture;
using testsupport::TempDir;
using testsupport::TraceCapture;

// Installs a fresh silent backend over a resource root holding two sounds.
class AudioEngineTest : public ::testing::Test {
protected:
    AudioEngineTest() {
        std::filesystem::create_directories(m_dir.file("hd/sounds"));
        std::ofstream(m_dir.file("hd/sounds/bgm.mp3")) << "x";
        std::ofstream(m_dir.file("hd/sounds/S232-03.mp3")) << "x";
        m_files->setResourceRoot(m_dir.path());
        m_files->setSearchPaths({"hd"});
        auto backend = std::make_unique<SilentAudioBackend>();
        // The raw pointer has to be taken before the move, since the engine owns the backend
        // afterwards.
        m_backend = backend.get();
        m_audio->setBackend(std::move(backend));
    }
    ~AudioEngineTest() override {
        // This body runs before the members are destroyed, so the shared instances let go of the
        // temporary directory while m_dir still exists.
        m_audio->setBackend(nullptr);
        m_files->setResourceRoot("");
        m_files->setSearchPaths({});
    }

    TempDir m_dir;
    engine::FileUtils* m_files = engine::FileUtils::getInstance();
    AudioEngine* m_audio = AudioEngine::getInstance();
    // Not owned: it is valid only while the engine, or whoever took the backend from setBackend,
    // keeps that backend alive.
    SilentAudioBackend* m_backend = nullptr;
};

TEST_F(AudioEngineTest, EveryOperationIsTracedThenPlayedWithTheResolvedPath) {
    TraceCapture trace;
    m_audio->preloadBackgroundMusic("sounds/bgm.mp3");
    m_audio->playBackgroundMusic("sounds/bgm.mp3", true);
    m_audio->pauseBackgroundMusic();
    m_audio->resumeBackgroundMusic();
    m_audio->stopBackgroundMusic();
    const unsigned first = m_audio->playEffect("sounds/S232-03.mp3");
    const unsigned second = m_audio->playEffect("sounds/S232-03.mp3");
    m_audio->pauseAllEffects();
    m_audio->resumeAllEffects();
    m_audio->stopAllEffects();

    const std::string bgm = m_dir.file("hd/sounds/bgm.mp3");
    const std::string eff = m_dir.file("hd/sounds/S232-03.mp3");
    // The backend sees full paths. "loop" appears only where looping was asked for, so the
    // effects, played without that argument, have no suffix.
    const std::vector<std::string> ops = {
        "preloadBGM " + bgm, "playBGM " + bgm + " loop",
        "pauseBGM",          "resumeBGM",
        "stopBGM",           "playEff " + eff,
        "playEff " + eff,    "pauseEffects",
        "resumeEffects",     "stopEffects",
    };
    EXPECT_EQ(m_backend->operations(), ops);
    EXPECT_NE(first, second);
    // The trace keeps the name the caller gave, not the resolved path, so its lines don't depend
    // on where the temporary directory lies. Operations without a file have no "file" key at all.
    const std::string prefix = R"({"frame":0,"event":"sound","op":)";
    const std::vector<std::string> lines = {
        prefix + R"("preloadBGM","file":"sounds/bgm.mp3"})",
        prefix + R"("playBGM","file":"sounds/bgm.mp3"})",
        prefix + R"("pauseBGM"})",
        prefix + R"("resumeBGM"})",
        prefix + R"("stopBGM"})",
        prefix + R"("playEff","file":"sounds/S232-03.mp3"})",
        prefix + R"("playEff","file":"sounds/S232-03.mp3"})",
        prefix + R"("pauseEffects"})",
        prefix + R"("resumeEffects"})",
        prefix + R"("stopEffects"})",
    };
    EXPECT_EQ(trace.lines(), lines);
}

TEST_F(AudioEngineTest, AMissingFileIsLoggedOncePerNameAndStillReachesTheBackend) {
    LogCapture log;
    m_audio->playBackgroundMusic("sounds/gone-a.mp3", true);
    m_audio->playBackgroundMusic("sounds/gone-a.mp3", true);
    m_audio->playEffect("sounds/gone-b.mp3");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"sound file missing: sounds/gone-a.mp3",
                                                     "sound file missing: sounds/gone-b.mp3"}));
    // A name that isn't found resolves to an empty path, and the operation is still passed on.
    // "playBGM " followed by nothing and then " loop" gives the two spaces here.
    EXPECT_EQ(m_backend->operations(),
              (std::vector<std::string>{"playBGM  loop", "playBGM  loop", "playEff "}));
}

TEST_F(AudioEngineTest, APathIsLookedUpOnceUntilTheResourcesChange) {
    const std::string eff = m_dir.file("hd/sounds/S232-03.mp3");
    m_audio->playEffect("sounds/S232-03.mp3");
    // Gone from the disk, but the name is not looked up again...
    std::filesystem::remove(eff);
    m_audio->playEffect("sounds/S232-03.mp3");
    // ...until the search paths (or the root, or the source) are set again.
    m_files->setSearchPaths({"hd"});
    // Setting the same value again is enough to forget the remembered paths. The file is gone by
    // now, so this third call records an empty path.
    m_audio->playEffect("sounds/S232-03.mp3");
    EXPECT_EQ(m_backend->operations(),
              (std::vector<std::string>{"playEff " + eff, "playEff " + eff, "playEff "}));
}

TEST_F(AudioEngineTest, ANullBackendLeavesASilentOne) {
    // The engine hands back the previous backend; holding it here keeps m_backend valid for the
    // comparison.
    std::unique_ptr<engine::AudioBackend> old = m_audio->setBackend(nullptr);
    EXPECT_EQ(old.get(), m_backend);
    ASSERT_NE(m_audio->getBackend(), nullptr);
    m_audio->stopAllEffects(); // must not crash
    EXPECT_NE(dynamic_cast<SilentAudioBackend*>(m_audio->getBackend()), nullptr);
}

// A headless process may play for hours (the level lab's worker plays
// thousands of attempts): the silent backend keeps the latest operations
// only, however many there were.
TEST(SilentAudioBackendTest, KeepsTheLatestOperationsOnly) {
    SilentAudioBackend backend;
    // Goes past the upper bound of 2 * kKept more than once and ends off a multiple of kKept. If
    // kKept were 100, this would be 503 effects and then one stop.
    constexpr std::size_t kPlayed = 5 * SilentAudioBackend::kKept + 3;
    for (std::size_t k = 0; k < kPlayed; ++k)
        backend.playEffect("sounds/" + std::to_string(k) + ".mp3", false, 1, 0, 1);
    backend.stopAllEffects();
    const auto& ops = backend.operations();
    // The record is cut by halves rather than one entry at a time, so its size is a range and not
    // an exact number.
    EXPECT_GE(ops.size(), SilentAudioBackend::kKept);
    EXPECT_LE(ops.size(), 2 * SilentAudioBackend::kKept);
    EXPECT_EQ(ops.back(), "stopEffects");
    EXPECT_EQ(ops[ops.size() - 2], "playEff sounds/" + std::to_string(kPlayed - 1) + ".mp3");
}

// What is kept reads back as the operations played, in order, whatever files
// they named before and after the oldest half was dropped.
TEST(SilentAudioBackendTest, KeptOperationsReadBackAsPlayed) {
    SilentAudioBackend backend;
    std::vector<std::string> played;
    // More than 2 * kKept operations, so that at least one drop happens along the way.
    constexpr std::size_t kPlayed = 2 * SilentAudioBackend::kKept + 700;
    for (std::size_t k = 0; k < kPlayed; ++k) {
        // 7 and 45 share no factor, so 45 successive values of k give 45 different names in a
        // mixed order: 0, 7, 14 and so on to 42, then 4. After that the names repeat.
        const std::string file = "sounds/" + std::to_string(k * 7 % 45) + ".mp3";
        switch (k % 5) {
        case 0:
            backend.playEffect(file, k % 2 == 1, 1, 0, 1);
            played.push_back("playEff " + file + (k % 2 == 1 ? " loop" : ""));
            break;
        case 1:
            backend.playBackgroundMusic(file, true);
            played.push_back("playBGM " + file + " loop");
            break;
        case 2:
            // The flag shows up as "release": k = 12 gives "stopBGM release", while k = 2 and k =
            // 7 give a plain "stopBGM".
            backend.stopBackgroundMusic(k % 3 == 0);
            played.push_back(k % 3 == 0 ? "stopBGM release" : "stopBGM");
            break;
        case 3:
            backend.preloadBackgroundMusic(file);
            played.push_back("preloadBGM " + file);
            break;
        default:
            // The empty path is what the engine passes on for a missing file; the entry keeps its
            // trailing space.
            backend.playEffect("", false, 1, 0, 1);
            played.push_back("playEff ");
            break;
        }
    }
    const auto& ops = backend.operations();
    // Proves that something was dropped, and keeps the subtraction below within the bounds of
    // played.
    ASSERT_LT(ops.size(), played.size());
    const std::vector<std::string> tail(played.end() - static_cast<std::ptrdiff_t>(ops.size()),
                                        played.end());
    EXPECT_EQ(ops, tail);
    backend.clear();
    EXPECT_TRUE(backend.operations().empty());
}

} // namespace
