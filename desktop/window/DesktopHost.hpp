#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/HostAccess.hpp"

// The host application on the desktop, in-process: answers the device
// questions with the desktop's own data, records every call so tests and the
// window can see what the game asked for, and otherwise does nothing. It
// offers exactly the methods (and signatures) of the host class on a device;
// anything else is not found, as on a device.
class DesktopHost : public engine::HostAccess {
public:
    static constexpr const char* kHostClass = "com/korvanite/gameengine/CommonFunction";
    static constexpr const char* kPackageName = "com.korvanite.tellumbo";

    struct Call {
        std::string method;
        std::vector<engine::HostArg> args;
    };

    struct Dialog {
        std::string title;
        std::string message;
        std::string cancelLabel;
        std::string installLabel;
        std::string link;
        // The host's own question whether to quit: its second button quits
        // instead of opening a link.
        bool quitQuestion = false;
    };

    DesktopHost();
    ~DesktopHost() override;

    // What getApplicationLanguage answers (the runner's --app-lang).
    void setApplicationLanguage(std::string language);
    // Headless runs open no browser for OpenURL.
    void setHeadless(bool headless) { m_headless = headless; }

    // Makes this the process's host, or stops being it.
    void install();
    void uninstall();

    // Every call that reached a method, in order.
    [[nodiscard]] std::vector<Call> calls() const;
    [[nodiscard]] std::vector<Call> callsTo(const std::string& method) const;
    void clearCalls();
    // The dialog the last showDialogAds asked for, until dismissed.
    [[nodiscard]] std::optional<Dialog> lastDialog() const;
    void dismissDialog();
    // Whether the game asked the host whether to quit (showAidSDKDialog, the
    // title's Back key: the phone's host shows its dialog that asks) since
    // the last call; the runner answers it.
    [[nodiscard]] bool takeQuitQuestion();
    // Puts up the question whether to quit as the host's dialog (Cancel,
    // Quit), which the window shows and answers.
    void showQuitQuestion();

protected:
    engine::HostResult invokeStatic(const char* cls, const char* method, const char* signature,
                                    const std::vector<engine::HostArg>& args) override;

private:
    void answer(const std::string& method, const std::vector<engine::HostArg>& args,
                engine::HostResult& result);
    void openUrl(const std::string& url) const;

    mutable std::mutex m_mutex;
    std::string m_applicationLanguage;
    bool m_headless = true;
    std::vector<Call> m_calls;
    std::optional<Dialog> m_dialog;
    bool m_quitAsked = false;
};
