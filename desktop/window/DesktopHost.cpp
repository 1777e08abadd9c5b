/*
 * Stands in for the host class on the desktop: a static call arrives in invokeStatic, is checked
 * against a table of names and signatures, recorded, and answered on the spot. What it leaves
 * behind, such as a dialog or a pending question whether to quit, stays in members guarded by one
 * mutex until it is fetched or dismissed. The object takes part only once install() has made it
 * the process's host.
 */
#include "desktop/window/DesktopHost.hpp"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "engine/Log.hpp"

#ifndef TELLUMBO_VERSION
// Used when the build defines no version of its own; getPackageVersion then answers 0.0.0.
#define TELLUMBO_VERSION "0.0.0"
#endif

extern char** environ;

namespace {

// The JNI descriptor of a string, spliced into the signatures below: OpenURL becomes
// (Ljava/lang/String;Z)V, a string and a boolean in, nothing out.
constexpr const char* kText = "Ljava/lang/String;";

// The host class's static methods and their signatures.
const std::map<std::string, std::string>& hostMethods() {
    // Built once on first use and shared afterwards. The map holds a single signature per name,
    // and it must match the caller's descriptor character for character, since invokeStatic
    // compares the whole text.
    static const std::map<std::string, std::string> methods = [] {
        const std::string s = kText;
        return std::map<std::string, std::string>{
            {"getPackageName", "()" + s},
            {"getPackageVersion", "()" + s},
            {"getOSVersion", "()" + s},
            {"getModelName", "()" + s},
            {"getApplicationLanguage", "()" + s},
            {"OpenURL", "(" + s + "Z)V"},
            {"getCurrentTime", "()J"},
            {"isAppInstalled", "(" + s + ")Z"},
            {"showDialogAds", "(" + s + s + s + s + s + ")V"},
            {"initWebViewIcon", "()V"},
            {"showWebViewIcon", "()V"},
            {"hideWebViewIcon", "()V"},
            {"setWebViewGravity", "(I)V"},
            {"initWebView", "()V"},
            {"hideWebView", "()V"},
            {"isWebViewVisible", "()Z"},
            {"initGameShare", "()V"},
            {"showGameShare", "()V"},
            {"setGameShareInfo", "(" + s + s + s + s + ")V"},
            {"initAidSDK", "(" + s + ")V"},
            {"startAidSDKLoading", "()V"},
            {"stopAidSDKLoading", "()V"},
            {"showAidSDKDialog", "()V"},
            {"showAidSDKDialogOnDemand", "()V"},
            {"initAppExTrade", "(I" + s + ")V"},
            {"showAppExTrade", "(I)V"},
            {"showGameFeat", "(" + s + ")V"},
            {"initAdlantis", "(" + s + ")V"},
            {"initAdlantisIcon", "(IFFZ)V"},
            {"showAdlantisIcon", "(I)V"},
            {"hideAdlantisIcon", "(I)V"},
            {"initSmartMad", "(" + s + s + "Z)V"},
            {"showSmartMad", "()V"},
            {"hideSmartMad", "()V"},
            {"initPlayServices", "()V"},
            {"signInGooglePlayServices", "()V"},
            {"signOutGooglePlayServices", "()V"},
            {"hasSignedInGooglePlayServices", "()Z"},
            {"showLeaderboard", "(" + s + ")V"},
            {"addRanking", "(I" + s + ")V"},
            {"showAchievements", "()V"},
            {"addAchievement", "(" + s + ")V"},
            {"addAchievementWithPercentage", "(" + s + "I)V"},
            {"showPlayHaven", "(" + s + s + s + ")V"},
            {"initFacebook", "(Z)V"},
            {"logoutFacebook", "()V"},
            {"isFacebookLogin", "()Z"},
            {"getFacebookID", "()" + s},
            {"getFacebookUserName", "()" + s},
            {"getFacebookAccessToken", "()" + s},
            {"getFacebookFriendCount", "()I"},
            {"getFacebookFriendID", "(I)" + s},
            {"findFacebookFriendID", "(" + s + ")I"},
            {"getFacebookFriendName", "(I)" + s},
            {"initAmazon", "(" + s + "Z)V"},
            {"showAmazon", "()V"},
            {"hideAmazon", "()V"},
            {"showAmazonDialog", "()V"},
            {"initAdfurikun", "()V"},
            {"addAdfurikun", "(" + s + "II)V"},
            {"showAdfurikun", "(I)V"},
            {"hideAdfurikun", "(I)V"},
            {"showAlertForGettingBackToTheTop", "()V"},
            {"checkNetworkConnection", "()Z"},
        };
    }();
    return methods;
}

struct utsname systemName() {
    struct utsname name {};
    // On failure the struct is zeroed, so its strings read as empty: getOSVersion then answers an
    // empty text and getModelName a single space.
    if (uname(&name) != 0)
        std::memset(&name, 0, sizeof name);
    return name;
}

bool isWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

} // namespace

DesktopHost::DesktopHost() = default;

DesktopHost::~DesktopHost() {
    // Keeps the process from holding a pointer to a destroyed host.
    uninstall();
}

void DesktopHost::setApplicationLanguage(std::string language) {
    const std::lock_guard lock(m_mutex);
    m_applicationLanguage = std::move(language);
}

void DesktopHost::install() {
    engine::HostAccess::install(this);
}

void DesktopHost::uninstall() {
    // Steps down only if this object is still the current host, so destroying an older one leaves
    // its successor installed.
    if (engine::HostAccess::current() == this)
        engine::HostAccess::install(nullptr);
}

std::vector<DesktopHost::Call> DesktopHost::calls() const {
    // Returns a copy made under the lock, so the caller can walk it while further calls are being
    // recorded.
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<DesktopHost::Call> DesktopHost::callsTo(const std::string& method) const {
    const std::lock_guard lock(m_mutex);
    std::vector<Call> matching;
    for (const Call& call : m_calls) {
        if (call.method == method)
            matching.push_back(call);
    }
    return matching;
}

void DesktopHost::clearCalls() {
    const std::lock_guard lock(m_mutex);
    m_calls.clear();
}

std::optional<DesktopHost::Dialog> DesktopHost::lastDialog() const {
    const std::lock_guard lock(m_mutex);
    return m_dialog;
}

void DesktopHost::dismissDialog() {
    const std::lock_guard lock(m_mutex);
    m_dialog.reset();
}

bool DesktopHost::takeQuitQuestion() {
    const std::lock_guard lock(m_mutex);
    // Reads and clears under one lock: two requests before a call give one true, and the next call
    // gives false.
    return std::exchange(m_quitAsked, false);
}

void DesktopHost::showQuitQuestion() {
    const std::lock_guard lock(m_mutex);
    // Takes the same slot as the ad dialog and replaces whatever stands there. The link is empty
    // because the final true marks the quit question, whose second button quits.
    m_dialog = Dialog{"tellumbo", "Quit the game?", "Cancel", "Quit", "", true};
}

engine::HostResult DesktopHost::invokeStatic(const char* cls, const char* method,
                                             const char* signature,
                                             const std::vector<engine::HostArg>& args) {
    engine::HostResult result;
    resultKind(signature, result.kind);
    const auto& methods = hostMethods();
    const auto known = methods.find(method);
    // The end check must come before known->second is read. A known name with another signature
    // counts as not found, for instance OpenURL with (Ljava/lang/String;)V, which lacks the
    // boolean.
    if (std::strcmp(cls, kHostClass) != 0 || known == methods.end() || known->second != signature) {
        engine::Log::print("host: static method %s%s not found in %s", method, signature, cls);
        return result;
    }
    result.found = true;
    {
        // The lock ends with this block because answer() may take the same mutex again, and
        // std::mutex cannot be locked twice by one thread.
        const std::lock_guard lock(m_mutex);
        m_calls.push_back({method, args});
    }
    answer(method, args, result);
    return result;
}

void DesktopHost::answer(const std::string& method, const std::vector<engine::HostArg>& args,
                         engine::HostResult& result) {
    // Methods without a branch here are only recorded: the result goes back as invokeStatic
    // prepared it, found but with no value filled in.
    if (method == "getApplicationLanguage") {
        const std::lock_guard lock(m_mutex);
        result.text = m_applicationLanguage;
    } else if (method == "checkNetworkConnection") {
        result.boolean = true;
    } else if (method == "getPackageName") {
        result.text = kPackageName;
    } else if (method == "getPackageVersion") {
        result.text = TELLUMBO_VERSION;
    } else if (method == "getOSVersion") {
        result.text = systemName().release;
    } else if (method == "getModelName") {
        // Never the host name: the model is sent to the maker's service.
        const struct utsname name = systemName();
        result.text = std::string(name.sysname) + " " + name.machine;
    } else if (method == "OpenURL") {
        openUrl(args.at(0).text());
    } else if (method == "showAidSDKDialog") {
        const std::lock_guard lock(m_mutex);
        m_quitAsked = true;
    } else if (method == "showDialogAds") {
        const std::lock_guard lock(m_mutex);
        // Needs all five strings of the signature: at() throws when one is absent.
        m_dialog = Dialog{args.at(0).text(), args.at(1).text(), args.at(2).text(),
                          args.at(3).text(), args.at(4).text(), false};
    }
}

void DesktopHost::openUrl(const std::string& url) const {
    // Logged before the headless check, so a run that opens nothing still shows what was asked
    // for.
    engine::Log::print("OpenURL: %s", url.c_str());
    if (m_headless)
        return;
    // Addresses come from the maker's service: only web pages, and handed
    // over as one argument, never through a shell.
    if (!isWebAddress(url)) {
        engine::Log::print("OpenURL: not a web address, not opened");
        return;
    }
    std::string program = "xdg-open";
    // posix_spawnp takes an argv of writable char pointers ending in null, so the program name and
    // the address are held in local strings that outlive the call.
    std::string address = url;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        engine::Log::print("OpenURL: no browser could be started");
        return;
    }
    // Reaps the opener without holding up the frame.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}
