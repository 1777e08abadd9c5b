#pragma once

#include <string>
#include <vector>

// The bridge to the host application: each operation calls one static method
// of the host class "com/korvanite/gameengine/CommonFunction" and converts its
// arguments and result. A method the host lacks gives the neutral result
// (nothing, false, 0, empty text). Holds no state. The one instance is made by
// the first getInstance() and never destroyed.
class CommonFunction {
public:
    static constexpr const char* kHostClass = "com/korvanite/gameengine/CommonFunction";

    // A static method of the host class that an operation calls.
    struct HostMethod {
        const char* name;
        const char* signature;
    };

    static CommonFunction* getInstance();
    // Every method the operations call, each once, for a bridge that looks
    // them up in advance.
    static const std::vector<HostMethod>& hostMethods();

    virtual std::string getPackageName();
    virtual std::string getPackageVersion();
    virtual std::string getOSVersion();
    virtual std::string getModelName();
    virtual std::string getApplicationLanguage();
    // The flag is passed to the host unchanged; nothing on this side acts on it.
    virtual void OpenURL(const char* url, bool flag);
    // Keeps only the low 32 bits of the host's long, so the result can be negative and can wrap
    // between two calls.
    virtual int getCurrentTime();
    virtual bool isAppInstalled(const char* urlScheme);
    virtual void showDialogAds(const char* title, const char* message, const char* cancelLabel,
                               const char* installLabel, const char* link);
    virtual void initWebViewIcon();
    virtual void showWebViewIcon();
    virtual void hideWebViewIcon();
    virtual void setWebViewGravity(int gravity);
    virtual void initWebView();
    virtual void hideWebView();
    virtual bool isWebViewVisible();
    virtual void initGameShare();
    virtual void showGameShare();
    virtual void setGameShareInfo(const char* title, const char* description, const char* link,
                                  const char* image);
    virtual void initAidSDK(const char* mediaCode);
    virtual void startAidSDKLoading();
    virtual void stopAidSDKLoading();
    virtual void showAidSDKDialog();
    virtual void showAidSDKDialogOnDemand();
    virtual void initAppExTrade(int appNumber, const char* key);
    virtual void showAppExTrade(int number);
    // Does nothing with the site id; pass it to showGameFeat instead.
    virtual void initGameFeat(const char* siteId);
    virtual void showGameFeat(const char* siteId);
    virtual void initAdlantis(const char* publisherId);
    virtual void initAdlantisIcon(int index, float x, float y, bool flag);
    virtual void showAdlantisIcon(int index);
    virtual void hideAdlantisIcon(int index);
    virtual void initSmartMad(const char* appId, const char* slotId, bool flag);
    virtual void showSmartMad();
    virtual void hideSmartMad();
    // Ignores both arguments and runs the host's initPlayServices.
    virtual void initLeaderboard(const char* key, int number);
    virtual void signInGooglePlayServices();
    virtual void signOutGooglePlayServices();
    virtual bool hasSignedInGooglePlayServices();
    virtual void showLeaderboard(const char* leaderboardId);
    virtual void addRanking(int score, const char* leaderboardId);
    virtual void showAchievements();
    virtual void addAchievement(const char* achievementId);
    // Whole percent only; a fractional value must be converted by the caller, as Leaderboard does.
    virtual void addAchievementWithPercentage(const char* achievementId, int percent);
    virtual void showPlayHaven(const char* placementId1, const char* placementId2,
                               const char* placementName);
    virtual void initFacebook(bool flag);
    virtual void logoutFacebook();
    virtual bool isFacebookLogin();
    virtual std::string getFacebookID();
    virtual std::string getFacebookUserName();
    virtual std::string getFacebookAccessToken();
    virtual int getFacebookFriendCount();
    virtual std::string getFacebookFriendID(int index);
    // The result is the host's int as it stands. A host without the method gives 0, which cannot
    // be told from a real 0.
    virtual int findFacebookFriendID(std::string friendId);
    virtual std::string getFacebookFriendName(int index);
    virtual void initAmazon(const char* key, bool flag);
    virtual void showAmazon();
    virtual void hideAmazon();
    virtual void ShowAmazonDialog();
    virtual void initAdfurikun();
    virtual void addAdfurikun(const char* appId, int x, int y);
    virtual void showAdfurikun(int spot);
    virtual void hideAdfurikun(int spot);
    virtual void showAlertForGettingBackToTheTop();
    virtual bool checkNetworkConnection();

private:
    // Private, so that other code cannot construct an object of its own and goes through
    // getInstance().
    CommonFunction() = default;
    // Null until the first getInstance(), then unchanged.
    static CommonFunction* _instance;
};
