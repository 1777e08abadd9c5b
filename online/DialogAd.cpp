/*
 * Keeps the dialog's link, text and interval, and on a tick compares the clock with the saved time
 * of the last showing before asking the host for the dialog.
 */
#include "online/DialogAd.hpp"

#include <cstdint>

#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "online/AdClock.hpp"
#include "online/CommonFunction.hpp"

namespace {

constexpr const char* kLastTimeKey = "DIALOG_ADS_LAST_TIME";

} // namespace

void DialogAd::configure(const std::string& linkUrl, const std::string& text, int frequency) {
    ++m_changes;
    m_link = linkUrl;
    m_text = text;
    m_frequency = frequency;
    engine::Log::print("Dialog Ads:%s,%s,%d", m_link.c_str(), m_text.c_str(), frequency);
}

const char* DialogAd::localized(const char* key) const {
    return m_textSource ? m_textSource(key) : key;
}

void DialogAd::tick() {
    // A frequency of 0, the value before configure(), or a negative one switches the dialog off.
    if (!m_enabled || m_frequency <= 0)
        return;
    const std::int32_t now = AdClock::now();
    const std::int32_t last =
        engine::KeyValueStore::getInstance()->getIntegerForKey(kLastTimeKey, 0);
    if (!AdClock::intervalPassed(now, last, m_frequency))
        return;
    CommonFunction::getInstance()->showDialogAds(localized("NOTICE_TEXT"), m_text.c_str(),
                                                 localized("CANCEL_TEXT"),
                                                 localized("INSTALL_TEXT"), m_link.c_str());
    // Saving the time restarts the wait; without it the dialog would return on the next tick.
    engine::KeyValueStore::getInstance()->setIntegerForKey(kLastTimeKey, now);
}
