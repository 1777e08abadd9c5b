/*
 * Passes leaderboard, achievement and sign-in requests to the shared CommonFunction bridge,
 * keeping no state of its own. Constructing an object already triggers the host's game services
 * set-up, so it should happen before the other calls. The one conversion made here is the
 * achievement percentage, from float to int.
 */
#include "online/Leaderboard.hpp"

#include <cmath>
#include <limits>

#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"

Leaderboard::Leaderboard() {
    // The bridge discards both arguments, so the setting's value does not affect the set-up.
    CommonFunction::getInstance()->initLeaderboard(
        AppSettings::instance().get(AppSettings::kLeaderboardKey).c_str(), 1);
}

void Leaderboard::signInGooglePlayServices() {
    CommonFunction::getInstance()->signInGooglePlayServices();
}

void Leaderboard::signOutGooglePlayServices() {
    CommonFunction::getInstance()->signOutGooglePlayServices();
}

bool Leaderboard::hasSignedInGooglePlayServices() {
    return CommonFunction::getInstance()->hasSignedInGooglePlayServices();
}

void Leaderboard::showLeaderboard(const char* leaderboardId) {
    CommonFunction::getInstance()->showLeaderboard(leaderboardId);
}

void Leaderboard::addRanking(int score, const char* leaderboardId) {
    CommonFunction::getInstance()->addRanking(score, leaderboardId);
}

void Leaderboard::showAchievements() {
    CommonFunction::getInstance()->showAchievements();
}

void Leaderboard::addAchievement(const char* achievementId) {
    CommonFunction::getInstance()->addAchievement(achievementId);
}

namespace {

// Truncates toward zero; a value no int can hold (NaN, huge) must not reach
// the conversion, whose result would be undefined.
int truncatedPercent(float percent) {
    // NaN needs its own test because it fails both comparisons below and would reach the cast.
    if (std::isnan(percent))
        return 0;
    // Double holds both int limits exactly, while float would round 2147483647 up to 2147483648.
    constexpr double kMin = std::numeric_limits<int>::min();
    constexpr double kMax = std::numeric_limits<int>::max();
    const double value = percent;
    if (value <= kMin)
        return std::numeric_limits<int>::min();
    if (value >= kMax)
        return std::numeric_limits<int>::max();
    // In range by now: 99.9 gives 99 and -0.5 gives 0.
    return static_cast<int>(value);
}

} // namespace

void Leaderboard::addAchievementWithPercentage(const char* achievementId, float percent) {
    CommonFunction::getInstance()->addAchievementWithPercentage(achievementId,
                                                                truncatedPercent(percent));
}
