#pragma once

#include <cstdint>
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
    void setTextSource(TextSource source) {
        ++m_changes;
        m_textSource = std::move(source);
    }
    void setEnabled(bool flag) {
        ++m_changes;
        m_enabled = flag;
    }
    void configure(const std::string& linkUrl, const std::string& text, int frequency);
    // Shows the dialog when it is allowed and its interval has passed.
    void tick();

    [[nodiscard]] const std::string& link() const { return m_link; }
    [[nodiscard]] const std::string& text() const { return m_text; }
    [[nodiscard]] int frequency() const { return m_frequency; }
    // Counts every call that may change what a tick does.
    [[nodiscard]] std::uint64_t changes() const { return m_changes; }

private:
    [[nodiscard]] const char* localized(const char* key) const;

    TextSource m_textSource;
    std::string m_link;
    std::string m_text;
    int m_frequency = 0;
    bool m_enabled = false;
    std::uint64_t m_changes = 0;
};
