/*
 * Lists bridge calls as data, so that different hosts can be tested against the same expectations.
 * A test walks the rows of operations(), runs invoke on the bridge, and compares the call seen by
 * the host with method, signature and args. For a host that cannot answer, neutralResult derives
 * the expected value from the same signature. The arguments stand twice in a row, once as JSON and
 * once in the call, and the two must be changed together.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/CommonFunction.hpp"

// Every bridge operation that reaches the host, with the host method and
// signature it must reach and the arguments as the host must receive them.
// Shared by the tests against a stand-in backend, the desktop host and a
// real JVM. Texts include non-ASCII and a 4-byte character on purpose.
namespace hosttable {

// Mixes 3-byte characters with plain ASCII, so a conversion that counts bytes as characters would
// show.
inline const std::string kChinese = "中文 (中国)";
// The character needs two units in UTF-16. The space after the last escape also ends it; a
// hexadecimal digit there would be taken into the escape.
inline const std::string kEmoji = "smile \xF0\x9F\x98\x80 ok"; // U+1F600

// One row of the table. The class is not part of it, since the bridge supplies that itself.
struct HostOperation {
    // The name on the host's side, which can differ from the bridge's: initLeaderboard arrives as
    // initPlayServices.
    const char* method;
    const char* signature;
    nlohmann::json args; // strings, integers, booleans, floats in order
    // Calls the operation; its result as JSON (null for none).
    std::function<nlohmann::json(CommonFunction&)> invoke;
};

// A call a host has no method for, and why it has none.
struct MissingCall {
    // Given for each call, unlike in HostOperation, so a row can also name a class of its own.
    const char* cls;
    const char* method;
    const char* signature;
    const char* reason;
};

// Builds a new list on each call, so a caller may change its copy without affecting others. Each
// lambda states its return type as JSON, which lets text, number, boolean and null results share
// one function type. Operations without a result return nullptr, which becomes JSON null and
// equals what neutralResult gives for V.
inline std::vector<HostOperation> operations() {
    using J = nlohmann::json;
    using C = CommonFunction;
    // These pointers are captured by some of the lambdas, which outlive this function. They stay
    // valid because they point into constants that live as long as the program, not into local
    // strings.
    const char* cn = kChinese.c_str();
    const char* emoji = kEmoji.c_str();
    return {
        {"getPackageName", "()Ljava/lang/String;", J::array(),
         [](C& c) -> J { return c.getPackageName(); }},
        {"getPackageVersion", "()Ljava/lang/String;", J::array(),
         [](C& c) -> J { return c.getPackageVersion(); }},
        {"getOSVersion", "()Ljava/lang/String;", J::array(),
         [](C& c) -> J { return c.getOSVersion(); }},
        {"getModelName", "()Ljava/lang/String;", J::array(),
         [](C& c) -> J { return c.getModelName(); }},
        {"getApplicationLanguage", "()Ljava/lang/String;", J::array(),
         [](C& c) -> J { return c.getApplicationLanguage(); }},
        {"OpenURL", "(Ljava/lang/String;Z)V", J::array({"https://example.org/a?b=c&d", true}),
         [](C& c) -> J {
             // The question mark, equals sign and ampersand must arrive unchanged, with no
             // escaping on the way.
             c.OpenURL("https://example.org/a?b=c&d", true);
             return nullptr;
         }},
        {"getCurrentTime", "()J", J::array(), [](C& c) -> J { return c.getCurrentTime(); }},
        {"isAppInstalled", "(Ljava/lang/String;)Z", J::array({"scheme://"}),
         [](C& c) -> J { return c.isAppInstalled("scheme://"); }},
        {"showDialogAds",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/"
         "String;)V",
         J::array({kChinese, kEmoji, "Cancel", "", "http://x/"}),
         [cn, emoji](C& c) -> J {
             // Five texts of the same type, so only their order tells them apart. The empty fourth
             // one must keep its place and not be dropped.
             c.showDialogAds(cn, emoji, "Cancel", "", "http://x/");
             return nullptr;
         }},
        {"initWebViewIcon", "()V", J::array(),
         [](C& c) -> J {
             c.initWebViewIcon();
             return nullptr;
         }},
        {"showWebViewIcon", "()V", J::array(),
         [](C& c) -> J {
             c.showWebViewIcon();
             return nullptr;
         }},
        {"hideWebViewIcon", "()V", J::array(),
         [](C& c) -> J {
             c.hideWebViewIcon();
             return nullptr;
         }},
        {"setWebViewGravity", "(I)V", J::array({-17}),
         [](C& c) -> J {
             // A negative value, to show that the sign survives the way to the host.
             c.setWebViewGravity(-17);
             return nullptr;
         }},
        {"initWebView", "()V", J::array(),
         [](C& c) -> J {
             c.initWebView();
             return nullptr;
         }},
        {"hideWebView", "()V", J::array(),
         [](C& c) -> J {
             c.hideWebView();
             return nullptr;
         }},
        {"isWebViewVisible", "()Z", J::array(), [](C& c) -> J { return c.isWebViewVisible(); }},
        {"initGameShare", "()V", J::array(),
         [](C& c) -> J {
             c.initGameShare();
             return nullptr;
         }},
        {"showGameShare", "()V", J::array(),
         [](C& c) -> J {
             c.showGameShare();
             return nullptr;
         }},
        {"setGameShareInfo",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         J::array({"Title", "Desc", "http://link/", "Icon@2x.png"}),
         [](C& c) -> J {
             // Four different texts, so that two swapped parameters would be noticed.
             c.setGameShareInfo("Title", "Desc", "http://link/", "Icon@2x.png");
             return nullptr;
         }},
        {"initAidSDK", "(Ljava/lang/String;)V", J::array({"media"}),
         [](C& c) -> J {
             c.initAidSDK("media");
             return nullptr;
         }},
        {"startAidSDKLoading", "()V", J::array(),
         [](C& c) -> J {
             c.startAidSDKLoading();
             return nullptr;
         }},
        {"stopAidSDKLoading", "()V", J::array(),
         [](C& c) -> J {
             c.stopAidSDKLoading();
             return nullptr;
         }},
        {"showAidSDKDialog", "()V", J::array(),
         [](C& c) -> J {
             c.showAidSDKDialog();
             return nullptr;
         }},
        {"showAidSDKDialogOnDemand", "()V", J::array(),
         [](C& c) -> J {
             c.showAidSDKDialogOnDemand();
             return nullptr;
         }},
        {"initAppExTrade", "(ILjava/lang/String;)V", J::array({2147483647, "0123456789abcdef"}),
         [](C& c) -> J {
             // The largest 32-bit int, which would show any narrowing or conversion through float:
             // a float would round it to 2147483648.
             c.initAppExTrade(2147483647, "0123456789abcdef");
             return nullptr;
         }},
        {"showAppExTrade", "(I)V", J::array({3}),
         [](C& c) -> J {
             c.showAppExTrade(3);
             return nullptr;
         }},
        {"showGameFeat", "(Ljava/lang/String;)V", J::array({"1234"}),
         [](C& c) -> J {
             c.showGameFeat("1234");
             return nullptr;
         }},
        {"initAdlantis", "(Ljava/lang/String;)V", J::array({"pub%3D"}),
         [](C& c) -> J {
             // The percent sequence must stay as it is; decoded, it would arrive as "pub=".
             c.initAdlantis("pub%3D");
             return nullptr;
         }},
        {"initAdlantisIcon", "(IFFZ)V", J::array({4, 1.5, -2.25, false}),
         [](C& c) -> J {
             // Both floats are exact in binary, so they equal the double values in the JSON. A
             // value such as 0.1f would not equal 0.1 and the row would fail without a real error.
             c.initAdlantisIcon(4, 1.5f, -2.25f, false);
             return nullptr;
         }},
        {"showAdlantisIcon", "(I)V", J::array({5}),
         [](C& c) -> J {
             c.showAdlantisIcon(5);
             return nullptr;
         }},
        {"hideAdlantisIcon", "(I)V", J::array({6}),
         [](C& c) -> J {
             c.hideAdlantisIcon(6);
             return nullptr;
         }},
        {"initSmartMad", "(Ljava/lang/String;Ljava/lang/String;Z)V",
         J::array({"0123456789abcdef", "12345678", true}),
         [](C& c) -> J {
             // The second text consists of digits only and must still arrive as a text, not as a
             // number.
             c.initSmartMad("0123456789abcdef", "12345678", true);
             return nullptr;
         }},
        {"showSmartMad", "()V", J::array(),
         [](C& c) -> J {
             c.showSmartMad();
             return nullptr;
         }},
        {"hideSmartMad", "()V", J::array(),
         [](C& c) -> J {
             c.hideSmartMad();
             return nullptr;
         }},
        // Neither the key nor the number reaches the host.
        {"initPlayServices", "()V", J::array(),
         [](C& c) -> J {
             // The bridge takes two arguments, yet the expected list is empty and the signature
             // has no parameters. This is also a row where the host's method has another name than
             // the bridge's.
             c.initLeaderboard("da39a3ee5e6b4b0d3255bfef95601890afd80709", 1);
             return nullptr;
         }},
        {"signInGooglePlayServices", "()V", J::array(),
         [](C& c) -> J {
             c.signInGooglePlayServices();
             return nullptr;
         }},
        {"signOutGooglePlayServices", "()V", J::array(),
         [](C& c) -> J {
             c.signOutGooglePlayServices();
             return nullptr;
         }},
        {"hasSignedInGooglePlayServices", "()Z", J::array(),
         [](C& c) -> J { return c.hasSignedInGooglePlayServices(); }},
        {"showLeaderboard", "(Ljava/lang/String;)V", J::array({"board"}),
         [](C& c) -> J {
             c.showLeaderboard("board");
             return nullptr;
         }},
        {"addRanking", "(ILjava/lang/String;)V", J::array({-240, "board"}),
         [](C& c) -> J {
             // The number comes before the text here, whereas addAchievementWithPercentage has
             // them the other way round. Being negative, it also checks the sign.
             c.addRanking(-240, "board");
             return nullptr;
         }},
        {"showAchievements", "()V", J::array(),
         [](C& c) -> J {
             c.showAchievements();
             return nullptr;
         }},
        {"addAchievement", "(Ljava/lang/String;)V", J::array({"ach"}),
         [](C& c) -> J {
             c.addAchievement("ach");
             return nullptr;
         }},
        {"addAchievementWithPercentage", "(Ljava/lang/String;I)V", J::array({"ach", 99}),
         [](C& c) -> J {
             // The signature has I, so the host receives a whole number. Fractions are the subject
             // of the Leaderboard tests, which pass a float.
             c.addAchievementWithPercentage("ach", 99);
             return nullptr;
         }},
        {"showPlayHaven", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         J::array({"p1", "p2", kChinese}),
         [cn](C& c) -> J {
             // Non-ASCII text in the last place, after two plain ones, so a wrong length or order
             // in the earlier texts cannot hide.
             c.showPlayHaven("p1", "p2", cn);
             return nullptr;
         }},
        {"initFacebook", "(Z)V", J::array({false}),
         [](C& c) -> J {
             // Passes false, where other rows pass true, so a flag stuck at one value would be
             // found.
             c.initFacebook(false);
             return nullptr;
         }},
        {"logoutFacebook", "()V", J::array(),
         [](C& c) -> J {
             c.logoutFacebook();
             return nullptr;
         }},
        {"isFacebookLogin", "()Z", J::array(), [](C& c) -> J { return c.isFacebookLogin(); }},
        {"getFacebookID", "()Ljava/lang/String;", J::array(),
         [](C& c) -> J { return c.getFacebookID(); }},
        {"getFacebookUserName", "()Ljava/lang/String;", J::array(),
         [](C& c) -> J { return c.getFacebookUserName(); }},
        {"getFacebookAccessToken", "()Ljava/lang/String;", J::array(),
         [](C& c) -> J { return c.getFacebookAccessToken(); }},
        {"getFacebookFriendCount", "()I", J::array(),
         [](C& c) -> J { return c.getFacebookFriendCount(); }},
        {"getFacebookFriendID", "(I)Ljava/lang/String;", J::array({7}),
         [](C& c) -> J { return c.getFacebookFriendID(7); }},
        {"findFacebookFriendID", "(Ljava/lang/String;)I", J::array({kEmoji}),
         [](C& c) -> J { return c.findFacebookFriendID(kEmoji); }},
        {"getFacebookFriendName", "(I)Ljava/lang/String;", J::array({0}),
         [](C& c) -> J { return c.getFacebookFriendName(0); }},
        {"initAmazon", "(Ljava/lang/String;Z)V", J::array({"key", true}),
         [](C& c) -> J {
             c.initAmazon("key", true);
             return nullptr;
         }},
        {"showAmazon", "()V", J::array(),
         [](C& c) -> J {
             c.showAmazon();
             return nullptr;
         }},
        {"hideAmazon", "()V", J::array(),
         [](C& c) -> J {
             c.hideAmazon();
             return nullptr;
         }},
        {"showAmazonDialog", "()V", J::array(),
         [](C& c) -> J {
             // The bridge's method starts with a capital letter and the host's with a small one.
             // The host looks methods up by exact name, so the spelling in method is the one that
             // counts.
             c.ShowAmazonDialog();
             return nullptr;
         }},
        {"initAdfurikun", "()V", J::array(),
         [](C& c) -> J {
             c.initAdfurikun();
             return nullptr;
         }},
        {"addAdfurikun", "(Ljava/lang/String;II)V",
         J::array({"0123456789abcdef01234567", 120, -180}),
         [](C& c) -> J {
             // Two ints in a row with different sizes and signs, so exchanging them would change
             // the arguments.
             c.addAdfurikun("0123456789abcdef01234567", 120, -180);
             return nullptr;
         }},
        {"showAdfurikun", "(I)V", J::array({1}),
         [](C& c) -> J {
             c.showAdfurikun(1);
             return nullptr;
         }},
        {"hideAdfurikun", "(I)V", J::array({2}),
         [](C& c) -> J {
             c.hideAdfurikun(2);
             return nullptr;
         }},
        {"showAlertForGettingBackToTheTop", "()V", J::array(),
         [](C& c) -> J {
             // No argument and no result: such a row checks the name, the signature and that
             // exactly one call is made.
             c.showAlertForGettingBackToTheTop();
             return nullptr;
         }},
        {"checkNetworkConnection", "()Z", J::array(),
         [](C& c) -> J { return c.checkNetworkConnection(); }},
    };
}

// The neutral result of a signature: nothing, false, 0 or an empty text.
inline nlohmann::json neutralResult(const std::string& signature) {
    // Takes the part after the closing parenthesis: "(Ljava/lang/String;)Z" leaves "Z" and so
    // gives false. The parameters play no part.
    const std::string type = signature.substr(signature.find(')') + 1);
    if (type == "V")
        return nullptr;
    if (type == "Z")
        return false;
    // A long gives the same 0 as an int, since its low half is 0 as well.
    if (type == "I" || type == "J")
        return 0;
    // Reached for whatever is left, which in this table is the String class. The result is an
    // empty text and not null, so a caller can tell it from an operation without a result.
    return "";
}

} // namespace hosttable
