#pragma once

#include <array>

// The ad plug-ins the game loads by name: the banner networks of
// AdvertisementManager's slots and Game's full-screen one. Where a network's
// own plug-in is not there (the desktop runner, the tests, and the Android
// library, whose host brings none yet), each name is a stand-in that shows
// nothing and records what it is asked (engine::StandInAds), which the
// window backend draws as a banner and the trace reports.
class AdNetworks {
public:
    static constexpr std::array<const char*, 7> kPluginNames = {
        "AdsAdmob",
        "AdsNend",
        "AdsImobile",
        "AdsWingit",
        "AdsAmoad",
        "AdsAdstir",
        "AdsAdlantisInterstitial",
    };

    // Registers a stand-in under every name with the engine's plug-in
    // manager, in place of what was registered there. Needed again after
    // PluginManager::destroyInstance, which forgets the registrations.
    static void registerStandIns();
};
