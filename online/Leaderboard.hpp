#pragma once

// Thin wrapper over the bridge's leaderboard and achievement operations.
// Construction registers the game services with the host.
class Leaderboard {
public:
    Leaderboard();

    void signInGooglePlayServices();
    void signOutGooglePlayServices();
    [[nodiscard]] bool hasSignedInGooglePlayServices();
    void showLeaderboard(const char* leaderboardId);
    void addRanking(int score, const char* leaderboardId);
    void showAchievements();
    void addAchievement(const char* achievementId);
    // The percentage passes truncated toward zero.
    void addAchievementWithPercentage(const char* achievementId, float percent);
};
