#pragma once

// The host's web-view icons: shown, hidden and placed by the host itself;
// the switch and the gravity are only told to it (every time, also when the
// value does not change) and remembered.
class WebViewIcons {
public:
    // Prepares the host's icons; once, when the ad controller is made.
    WebViewIcons();
    void setEnabled(bool flag);
    void setGravity(int gravity);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] int gravity() const { return m_gravity; }

private:
    bool m_enabled = false;
    int m_gravity = 0;
};
