#pragma once

#include <functional>
#include <string>

// The dialog ad: a host dialog pointing at one link, offered at most once
// every N minutes (the last showing is saved, so the wait spans runs), while
// the screens allow it.
class DialogAd {
public:
    // Where the dialog's own words (notice, cancel, install) come from; without
    // a source each key stands for itself, as a missing text does.
    using TextSource = std::function<const char*(const char*)>;
    void setTextSource(TextSource source) { m_textSource = std::move(source); }
    void setEnabled(bool flag) { m_enabled = flag; }
    void configure(const char* linkUrl, const char* text, int frequency);
    // Shows the dialog when it is allowed and its interval has passed.
    void tick();

    [[nodiscard]] const std::string& link() const { return m_link; }
    [[nodiscard]] const std::string& text() const { return m_text; }
    [[nodiscard]] int frequency() const { return m_frequency; }

private:
    [[nodiscard]] const char* localized(const char* key) const;

    TextSource m_textSource;
    std::string m_link;
    std::string m_text;
    int m_frequency = 0;
    bool m_enabled = false;
};
