package com.korvanite.gameengine;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * A host application for tests: records every call with its arguments and
 * answers with values the test sets. Texts are recorded as the hex of their
 * UTF-8 bytes, made by Java's own encoder, so the native side can compare them
 * byte for byte with what it sent.
 */
public class CommonFunction {
    private static final List<String> calls = new ArrayList<>();
    private static String text = "";
    private static boolean nullText;
    private static boolean bool;
    private static int integer;
    private static long wide;
    private static String throwIn = "";

    // ---- test controls -------------------------------------------------

    public static synchronized void configure(String textHex, boolean isNull, boolean b, int i,
                                              long l, String thrower) {
        text = new String(fromHex(textHex), StandardCharsets.UTF_8);
        nullText = isNull;
        bool = b;
        integer = i;
        wide = l;
        throwIn = thrower;
    }

    /** The calls since the last take, one a line. */
    public static synchronized String takeCalls() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }

    public static synchronized int callCount() {
        return calls.size();
    }

    public static int liveThreadsNamed(String name) {
        int count = 0;
        for (Thread thread : Thread.getAllStackTraces().keySet()) {
            if (thread.getName().equals(name)) {
                count++;
            }
        }
        return count;
    }

    // The native callback of the game library.
    public native void backToHome();

    // ---- recording -----------------------------------------------------

    private static String hex(String s) {
        StringBuilder out = new StringBuilder();
        for (byte b : s.getBytes(StandardCharsets.UTF_8)) {
            out.append(String.format("%02x", b & 0xff));
        }
        return out.toString();
    }

    private static byte[] fromHex(String hex) {
        byte[] bytes = new byte[hex.length() / 2];
        for (int i = 0; i < bytes.length; i++) {
            bytes[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        }
        return bytes;
    }

    private static synchronized void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method);
        for (Object arg : args) {
            line.append('|');
            if (arg instanceof String) {
                line.append("s:").append(hex((String) arg));
            } else if (arg instanceof Boolean) {
                line.append("z:").append(arg);
            } else if (arg instanceof Integer) {
                line.append("i:").append(arg);
            } else if (arg instanceof Float) {
                line.append("f:").append(arg);
            } else {
                line.append("null");
            }
        }
        calls.add(line.toString());
        if (method.equals(throwIn)) {
            throw new IllegalStateException("host failure in " + method);
        }
    }

    private static synchronized String text() {
        return nullText ? null : text;
    }

    private static synchronized boolean bool() {
        return bool;
    }

    private static synchronized int integer() {
        return integer;
    }

    // ---- the host methods ----------------------------------------------

    public static String getPackageName() { record("getPackageName"); return text(); }
    public static String getPackageVersion() { record("getPackageVersion"); return text(); }
    public static String getOSVersion() { record("getOSVersion"); return text(); }
    public static String getModelName() { record("getModelName"); return text(); }
    public static String getApplicationLanguage() { record("getApplicationLanguage"); return text(); }
    public static void OpenURL(String url, boolean flag) { record("OpenURL", url, flag); }
    public static synchronized long getCurrentTime() { record("getCurrentTime"); return wide; }
    public static boolean isAppInstalled(String scheme) { record("isAppInstalled", scheme); return bool(); }
    public static void showDialogAds(String title, String message, String cancel, String install,
                                     String link) {
        record("showDialogAds", title, message, cancel, install, link);
    }
    public static void initWebViewIcon() { record("initWebViewIcon"); }
    public static void showWebViewIcon() { record("showWebViewIcon"); }
    public static void hideWebViewIcon() { record("hideWebViewIcon"); }
    public static void setWebViewGravity(int gravity) { record("setWebViewGravity", gravity); }
    public static void initWebView() { record("initWebView"); }
    public static void hideWebView() { record("hideWebView"); }
    public static boolean isWebViewVisible() { record("isWebViewVisible"); return bool(); }
    public static void initGameShare() { record("initGameShare"); }
    public static void showGameShare() { record("showGameShare"); }
    public static void setGameShareInfo(String title, String description, String link, String image) {
        record("setGameShareInfo", title, description, link, image);
    }
    public static void initAidSDK(String mediaCode) { record("initAidSDK", mediaCode); }
    public static void startAidSDKLoading() { record("startAidSDKLoading"); }
    public static void stopAidSDKLoading() { record("stopAidSDKLoading"); }
    public static void showAidSDKDialog() { record("showAidSDKDialog"); }
    public static void showAidSDKDialogOnDemand() { record("showAidSDKDialogOnDemand"); }
    public static void initAppExTrade(int number, String key) { record("initAppExTrade", number, key); }
    public static void showAppExTrade(int number) { record("showAppExTrade", number); }
    public static void showGameFeat(String siteId) { record("showGameFeat", siteId); }
    public static void initAdlantis(String publisherId) { record("initAdlantis", publisherId); }
    public static void initAdlantisIcon(int index, float x, float y, boolean flag) {
        record("initAdlantisIcon", index, x, y, flag);
    }
    public static void showAdlantisIcon(int index) { record("showAdlantisIcon", index); }
    public static void hideAdlantisIcon(int index) { record("hideAdlantisIcon", index); }
    public static void initSmartMad(String appId, String slotId, boolean flag) {
        record("initSmartMad", appId, slotId, flag);
    }
    public static void showSmartMad() { record("showSmartMad"); }
    public static void hideSmartMad() { record("hideSmartMad"); }
    public static void initPlayServices() { record("initPlayServices"); }
    public static void signInGooglePlayServices() { record("signInGooglePlayServices"); }
    public static void signOutGooglePlayServices() { record("signOutGooglePlayServices"); }
    public static boolean hasSignedInGooglePlayServices() {
        record("hasSignedInGooglePlayServices");
        return bool();
    }
    public static void showLeaderboard(String id) { record("showLeaderboard", id); }
    public static void addRanking(int score, String id) { record("addRanking", score, id); }
    public static void showAchievements() { record("showAchievements"); }
    public static void addAchievement(String id) { record("addAchievement", id); }
    public static void addAchievementWithPercentage(String id, int percent) {
        record("addAchievementWithPercentage", id, percent);
    }
    public static void showPlayHaven(String id1, String id2, String name) {
        record("showPlayHaven", id1, id2, name);
    }
    public static void initFacebook(boolean flag) { record("initFacebook", flag); }
    public static void logoutFacebook() { record("logoutFacebook"); }
    public static boolean isFacebookLogin() { record("isFacebookLogin"); return bool(); }
    public static String getFacebookID() { record("getFacebookID"); return text(); }
    public static String getFacebookUserName() { record("getFacebookUserName"); return text(); }
    public static String getFacebookAccessToken() { record("getFacebookAccessToken"); return text(); }
    public static int getFacebookFriendCount() { record("getFacebookFriendCount"); return integer(); }
    public static String getFacebookFriendID(int index) { record("getFacebookFriendID", index); return text(); }
    public static int findFacebookFriendID(String id) { record("findFacebookFriendID", id); return integer(); }
    public static String getFacebookFriendName(int index) { record("getFacebookFriendName", index); return text(); }
    public static void initAmazon(String key, boolean flag) { record("initAmazon", key, flag); }
    public static void showAmazon() { record("showAmazon"); }
    public static void hideAmazon() { record("hideAmazon"); }
    public static void showAmazonDialog() { record("showAmazonDialog"); }
    public static void initAdfurikun() { record("initAdfurikun"); }
    public static void addAdfurikun(String appId, int x, int y) { record("addAdfurikun", appId, x, y); }
    public static void showAdfurikun(int spot) { record("showAdfurikun", spot); }
    public static void hideAdfurikun(int spot) { record("hideAdfurikun", spot); }
    public static void showAlertForGettingBackToTheTop() { record("showAlertForGettingBackToTheTop"); }
    public static boolean checkNetworkConnection() { record("checkNetworkConnection"); return bool(); }
}
