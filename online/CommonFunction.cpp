/*
 * Turns typed C++ calls into calls of static host methods, named by text and described by a JNI
 * signature. An operation packs its parameters into a list of HostArg and passes it to one of four
 * file-local helpers, which differ only in the part of the host's answer they hand back. The
 * signature letters, the order of the arguments and the helper must agree, and no compiler checks
 * that. The same name and signature also stand in the table of hostMethods(), so both places
 * change together. Nothing here remembers earlier calls, so the order of init, show and hide calls
 * is left to the callers.
 */
#include "online/CommonFunction.hpp"

#include <cstdint>
#include <vector>

#include "engine/HostAccess.hpp"

using engine::HostAccess;
using engine::HostArg;

// Null until getInstance() first runs; from then on it points at that function's static object.
CommonFunction* CommonFunction::_instance = nullptr;

namespace {

// Short name for the helpers below, which are free functions and not members, so the class name is
// spelled in one place only.
constexpr const char* kHostClass = CommonFunction::kHostClass;

// For signatures ending in V. The answer is dropped, so a caller learns nothing about whether the
// host ran the method. Without args the list is empty, which suits signatures starting with "()".
void callVoid(const char* method, const char* signature, const std::vector<HostArg>& args = {}) {
    HostAccess::call(kHostClass, method, signature, args);
}

// For signatures ending in Z. A false can come from the host itself or stand for a method it
// lacks; the two look the same to the caller.
bool callBool(const char* method, const char* signature, const std::vector<HostArg>& args = {}) {
    return HostAccess::call(kHostClass, method, signature, args).boolean;
}

// "I" results as returned; "J" results keep their low 32 bits.
int callInt(const char* method, const char* signature, const std::vector<HostArg>& args = {}) {
    // Going through unsigned types makes the cut to 32 bits well defined for negative values too:
    // -1 becomes 0xFFFFFFFF here and -1 again in the return. A long of 4294967301 (2^32 + 5) comes
    // out as 5.
    const auto low = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(HostAccess::call(kHostClass, method, signature, args).integer));
    // Values with bit 31 set turn negative: 2147483648 is returned as -2147483648.
    return static_cast<std::int32_t>(low);
}

// For signatures returning a String. The text is returned by value, so the caller owns it and may
// keep it beyond the next host call.
std::string callString(const char* method, const char* signature,
                       const std::vector<HostArg>& args = {}) {
    return HostAccess::call(kHostClass, method, signature, args).text;
}

} // namespace

const std::vector<CommonFunction::HostMethod>& CommonFunction::hostMethods() {
    // Built on the first call and kept for the rest of the run. The rows point at string literals,
    // so the pointers stay valid as long as the program runs.
    static const std::vector<HostMethod> methods = {
        {"getPackageName", "()Ljava/lang/String;"},
        {"getPackageVersion", "()Ljava/lang/String;"},
        {"getOSVersion", "()Ljava/lang/String;"},
        {"getModelName", "()Ljava/lang/String;"},
        {"getApplicationLanguage", "()Ljava/lang/String;"},
        {"OpenURL", "(Ljava/lang/String;Z)V"},
        {"getCurrentTime", "()J"},
        {"isAppInstalled", "(Ljava/lang/String;)Z"},
        {"showDialogAds", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
                          "String;Ljava/lang/String;)V"},
        {"initWebViewIcon", "()V"},
        {"showWebViewIcon", "()V"},
        {"hideWebViewIcon", "()V"},
        {"setWebViewGravity", "(I)V"},
        {"initWebView", "()V"},
        {"hideWebView", "()V"},
        {"isWebViewVisible", "()Z"},
        {"initGameShare", "()V"},
        {"showGameShare", "()V"},
        {"setGameShareInfo",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
        {"initAidSDK", "(Ljava/lang/String;)V"},
        {"startAidSDKLoading", "()V"},
        {"stopAidSDKLoading", "()V"},
        {"showAidSDKDialog", "()V"},
        {"showAidSDKDialogOnDemand", "()V"},
        {"initAppExTrade", "(ILjava/lang/String;)V"},
        {"showAppExTrade", "(I)V"},
        {"showGameFeat", "(Ljava/lang/String;)V"},
        {"initAdlantis", "(Ljava/lang/String;)V"},
        {"initAdlantisIcon", "(IFFZ)V"},
        {"showAdlantisIcon", "(I)V"},
        {"hideAdlantisIcon", "(I)V"},
        {"initSmartMad", "(Ljava/lang/String;Ljava/lang/String;Z)V"},
        {"showSmartMad", "()V"},
        {"hideSmartMad", "()V"},
        {"initPlayServices", "()V"},
        {"signInGooglePlayServices", "()V"},
        {"signOutGooglePlayServices", "()V"},
        {"hasSignedInGooglePlayServices", "()Z"},
        {"showLeaderboard", "(Ljava/lang/String;)V"},
        {"addRanking", "(ILjava/lang/String;)V"},
        {"showAchievements", "()V"},
        {"addAchievement", "(Ljava/lang/String;)V"},
        {"addAchievementWithPercentage", "(Ljava/lang/String;I)V"},
        {"showPlayHaven", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"},
        {"initFacebook", "(Z)V"},
        {"logoutFacebook", "()V"},
        {"isFacebookLogin", "()Z"},
        {"getFacebookID", "()Ljava/lang/String;"},
        {"getFacebookUserName", "()Ljava/lang/String;"},
        {"getFacebookAccessToken", "()Ljava/lang/String;"},
        {"getFacebookFriendCount", "()I"},
        {"getFacebookFriendID", "(I)Ljava/lang/String;"},
        {"findFacebookFriendID", "(Ljava/lang/String;)I"},
        {"getFacebookFriendName", "(I)Ljava/lang/String;"},
        {"initAmazon", "(Ljava/lang/String;Z)V"},
        {"showAmazon", "()V"},
        {"hideAmazon", "()V"},
        {"showAmazonDialog", "()V"},
        {"initAdfurikun", "()V"},
        {"addAdfurikun", "(Ljava/lang/String;II)V"},
        {"showAdfurikun", "(I)V"},
        {"hideAdfurikun", "(I)V"},
        {"showAlertForGettingBackToTheTop", "()V"},
        {"checkNetworkConnection", "()Z"},
    };
    return methods;
}

// Callers fetch the instance through this pointer for each use and must not delete it, since it is
// a static object and not from the heap.
CommonFunction* CommonFunction::getInstance() {
    if (_instance == nullptr) {
        // Nothing to tear down: the class has no state.
        static CommonFunction instance;
        _instance = &instance;
    }
    return _instance;
}

std::string CommonFunction::getPackageName() {
    return callString("getPackageName", "()Ljava/lang/String;");
}

std::string CommonFunction::getPackageVersion() {
    return callString("getPackageVersion", "()Ljava/lang/String;");
}

std::string CommonFunction::getOSVersion() {
    return callString("getOSVersion", "()Ljava/lang/String;");
}

std::string CommonFunction::getModelName() {
    return callString("getModelName", "()Ljava/lang/String;");
}

std::string CommonFunction::getApplicationLanguage() {
    return callString("getApplicationLanguage", "()Ljava/lang/String;");
}

void CommonFunction::OpenURL(const char* url, bool flag) {
    callVoid("OpenURL", "(Ljava/lang/String;Z)V", {url, flag});
}

// The host answers with a long, of which callInt keeps the low half. Values up to 2147483647
// arrive unchanged; larger ones wrap.
int CommonFunction::getCurrentTime() {
    return callInt("getCurrentTime", "()J");
}

bool CommonFunction::isAppInstalled(const char* urlScheme) {
    return callBool("isAppInstalled", "(Ljava/lang/String;)Z", {urlScheme});
}

// Five parameters of the same type: two swapped ones would still fit the signature, so only their
// order here keeps the button labels and the link apart.
void CommonFunction::showDialogAds(const char* title, const char* message, const char* cancelLabel,
                                   const char* installLabel, const char* link) {
    callVoid("showDialogAds",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
             "String;)V",
             {title, message, cancelLabel, installLabel, link});
}

void CommonFunction::initWebViewIcon() {
    callVoid("initWebViewIcon", "()V");
}

void CommonFunction::showWebViewIcon() {
    callVoid("showWebViewIcon", "()V");
}

// HouseAd calls this when its ad goes up, and brings the icons back through WebViewIcons once the
// ad is hidden.
void CommonFunction::hideWebViewIcon() {
    callVoid("hideWebViewIcon", "()V");
}

void CommonFunction::setWebViewGravity(int gravity) {
    callVoid("setWebViewGravity", "(I)V", {gravity});
}

void CommonFunction::initWebView() {
    callVoid("initWebView", "()V");
}

void CommonFunction::hideWebView() {
    callVoid("hideWebView", "()V");
}

bool CommonFunction::isWebViewVisible() {
    return callBool("isWebViewVisible", "()Z");
}

void CommonFunction::initGameShare() {
    callVoid("initGameShare", "()V");
}

void CommonFunction::showGameShare() {
    callVoid("showGameShare", "()V");
}

// Four strings again, told apart by position alone: title, description, link, image.
void CommonFunction::setGameShareInfo(const char* title, const char* description, const char* link,
                                      const char* image) {
    callVoid("setGameShareInfo",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
             {title, description, link, image});
}

void CommonFunction::initAidSDK(const char* mediaCode) {
    callVoid("initAidSDK", "(Ljava/lang/String;)V", {mediaCode});
}

void CommonFunction::startAidSDKLoading() {
    callVoid("startAidSDKLoading", "()V");
}

void CommonFunction::stopAidSDKLoading() {
    callVoid("stopAidSDKLoading", "()V");
}

void CommonFunction::showAidSDKDialog() {
    callVoid("showAidSDKDialog", "()V");
}

void CommonFunction::showAidSDKDialogOnDemand() {
    callVoid("showAidSDKDialogOnDemand", "()V");
}

void CommonFunction::initAppExTrade(int appNumber, const char* key) {
    callVoid("initAppExTrade", "(ILjava/lang/String;)V", {appNumber, key});
}

void CommonFunction::showAppExTrade(int number) {
    callVoid("showAppExTrade", "(I)V", {number});
}

// The host has no GameFeat set-up step; the ad wall is opened by showGameFeat.
void CommonFunction::initGameFeat(const char*) {}

void CommonFunction::showGameFeat(const char* siteId) {
    callVoid("showGameFeat", "(Ljava/lang/String;)V", {siteId});
}

void CommonFunction::initAdlantis(const char* publisherId) {
    callVoid("initAdlantis", "(Ljava/lang/String;)V", {publisherId});
}

// The parameter types follow "IFFZ" letter by letter, so each HostArg is made from an int, float
// or bool of the right kind. Changing x or y to int would no longer match the F.
void CommonFunction::initAdlantisIcon(int index, float x, float y, bool flag) {
    callVoid("initAdlantisIcon", "(IFFZ)V", {index, x, y, flag});
}

void CommonFunction::showAdlantisIcon(int index) {
    callVoid("showAdlantisIcon", "(I)V", {index});
}

void CommonFunction::hideAdlantisIcon(int index) {
    callVoid("hideAdlantisIcon", "(I)V", {index});
}

// BannerRotation calls this before it loads the slot's plug-in, so the host is set up even when
// that plug-in turns out to be unavailable.
void CommonFunction::initSmartMad(const char* appId, const char* slotId, bool flag) {
    callVoid("initSmartMad", "(Ljava/lang/String;Ljava/lang/String;Z)V", {appId, slotId, flag});
}

void CommonFunction::showSmartMad() {
    callVoid("showSmartMad", "()V");
}

// BannerRotation sends this whenever it changes to another slot and when banners are switched off,
// so it can arrive with no such banner showing.
void CommonFunction::hideSmartMad() {
    callVoid("hideSmartMad", "()V");
}

// The host's game services take no key; it configures them itself.
void CommonFunction::initLeaderboard(const char*, int) {
    // The number is dropped along with the key, so calls with different arguments have the same
    // effect.
    callVoid("initPlayServices", "()V");
}

void CommonFunction::signInGooglePlayServices() {
    callVoid("signInGooglePlayServices", "()V");
}

void CommonFunction::signOutGooglePlayServices() {
    callVoid("signOutGooglePlayServices", "()V");
}

bool CommonFunction::hasSignedInGooglePlayServices() {
    return callBool("hasSignedInGooglePlayServices", "()Z");
}

void CommonFunction::showLeaderboard(const char* leaderboardId) {
    callVoid("showLeaderboard", "(Ljava/lang/String;)V", {leaderboardId});
}

// The score comes first and the id second, the reverse of addAchievementWithPercentage(); each
// order follows its own signature.
void CommonFunction::addRanking(int score, const char* leaderboardId) {
    callVoid("addRanking", "(ILjava/lang/String;)V", {score, leaderboardId});
}

void CommonFunction::showAchievements() {
    callVoid("showAchievements", "()V");
}

void CommonFunction::addAchievement(const char* achievementId) {
    callVoid("addAchievement", "(Ljava/lang/String;)V", {achievementId});
}

// The percentage is passed on without clamping, so keeping it in range is up to the caller.
void CommonFunction::addAchievementWithPercentage(const char* achievementId, int percent) {
    callVoid("addAchievementWithPercentage", "(Ljava/lang/String;I)V", {achievementId, percent});
}

void CommonFunction::showPlayHaven(const char* placementId1, const char* placementId2,
                                   const char* placementName) {
    callVoid("showPlayHaven", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
             {placementId1, placementId2, placementName});
}

void CommonFunction::initFacebook(bool flag) {
    callVoid("initFacebook", "(Z)V", {flag});
}

void CommonFunction::logoutFacebook() {
    callVoid("logoutFacebook", "()V");
}

bool CommonFunction::isFacebookLogin() {
    return callBool("isFacebookLogin", "()Z");
}

std::string CommonFunction::getFacebookID() {
    return callString("getFacebookID", "()Ljava/lang/String;");
}

std::string CommonFunction::getFacebookUserName() {
    return callString("getFacebookUserName", "()Ljava/lang/String;");
}

std::string CommonFunction::getFacebookAccessToken() {
    return callString("getFacebookAccessToken", "()Ljava/lang/String;");
}

int CommonFunction::getFacebookFriendCount() {
    return callInt("getFacebookFriendCount", "()I");
}

// The index is not checked against getFacebookFriendCount() here; the host receives it as it is.
std::string CommonFunction::getFacebookFriendID(int index) {
    return callString("getFacebookFriendID", "(I)Ljava/lang/String;", {index});
}

// The parameter is the function's own copy, so moving it into the argument saves a second copy and
// leaves the caller's string untouched. A result of 0 is also what a host without this method
// gives.
int CommonFunction::findFacebookFriendID(std::string friendId) {
    return callInt("findFacebookFriendID", "(Ljava/lang/String;)I", {std::move(friendId)});
}

std::string CommonFunction::getFacebookFriendName(int index) {
    return callString("getFacebookFriendName", "(I)Ljava/lang/String;", {index});
}

void CommonFunction::initAmazon(const char* key, bool flag) {
    callVoid("initAmazon", "(Ljava/lang/String;Z)V", {key, flag});
}

void CommonFunction::showAmazon() {
    callVoid("showAmazon", "()V");
}

void CommonFunction::hideAmazon() {
    callVoid("hideAmazon", "()V");
}

// The capital S exists only on the C++ side; the host method starts with a small one, and the
// lookup goes by that exact name.
void CommonFunction::ShowAmazonDialog() {
    callVoid("showAmazonDialog", "()V");
}

void CommonFunction::initAdfurikun() {
    callVoid("initAdfurikun", "()V");
}

void CommonFunction::addAdfurikun(const char* appId, int x, int y) {
    callVoid("addAdfurikun", "(Ljava/lang/String;II)V", {appId, x, y});
}

void CommonFunction::showAdfurikun(int spot) {
    callVoid("showAdfurikun", "(I)V", {spot});
}

void CommonFunction::hideAdfurikun(int spot) {
    callVoid("hideAdfurikun", "(I)V", {spot});
}

void CommonFunction::showAlertForGettingBackToTheTop() {
    callVoid("showAlertForGettingBackToTheTop", "()V");
}

// A false also comes back when the host lacks the method, so it does not prove that the network is
// down.
bool CommonFunction::checkNetworkConnection() {
    return callBool("checkNetworkConnection", "()Z");
}
