// The window's sound: the mixer library is loaded when a device opens, and a
// missing one leaves the game silent with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "desktop/window/SdlAudioBackend.hpp"

namespace {

TEST(SdlAudioBackendTest, WithoutTheMixerLibraryNoDeviceOpensAndTheReasonNamesIt) {
    std::string error;
    const auto backend = SdlAudioBackend::open(error, "libSDL2_mixer-not-installed.so.0");
    EXPECT_EQ(backend, nullptr);
    EXPECT_NE(error.find("libSDL2_mixer-not-installed.so.0"), std::string::npos) << error;
}

TEST(SdlAudioBackendTest, TheMixerLoadsWhenADeviceOpens) {
    // SDL's silent driver stands in for a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto backend = SdlAudioBackend::open(error);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(backend, nullptr) << error;
    // A missing file arrives as an empty path: silent, no channel.
    EXPECT_EQ(backend->playEffect("", false, 1.0f, 0.0f, 1.0f), 0u);
    backend->playBackgroundMusic("", true);
    backend->stopBackgroundMusic(true);
}

} // namespace
