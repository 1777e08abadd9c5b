/*
 * Counts finished attempts and hands lines of progress text to the given writer. advance shows a
 * line only when enough time has passed since the last one, while finish shows one regardless and
 * so belongs after the last advance. Both go through show, which measures from the object's
 * construction and has line build the text.
 */
#include "desktop/lab/LabProgress.hpp"

#include <cmath>
#include <cstdio>

#include "engine/NumberText.hpp"

namespace {

// A terminal line a quarter of a second; a file line every five seconds.
constexpr auto kTerminalEvery = std::chrono::milliseconds(250);
constexpr auto kFileEvery = std::chrono::seconds(5);

std::string duration(double seconds) {
    // Rounding comes before the unit is chosen, so 59.6 seconds reads "1m00s" and never "60s";
    // 3725 seconds reads "1h02m".
    const long s = std::lround(std::max(0.0, seconds));
    char buffer[32];
    if (s >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ldh%02ldm", s / 3600, s / 60 % 60);
    else if (s >= 60)
        std::snprintf(buffer, sizeof buffer, "%ldm%02lds", s / 60, s % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lds", s);
    return buffer;
}

} // namespace

LabProgress::LabProgress(std::size_t total, bool quiet, bool terminal, Writer write)
    : m_total(total), m_quiet(quiet), m_terminal(terminal), m_write(std::move(write)),
      m_start(Clock::now()), m_lastShown(m_start) {}

std::string LabProgress::line(std::size_t done, std::size_t total, double seconds) {
    std::string text =
        "tellumbo-lab: " + std::to_string(done) + "/" + std::to_string(total) + " attempts";
    // Without an attempt or any time there is no pace, and the divisions below would be by zero.
    if (done == 0 || seconds <= 0)
        return text;
    const double rate = static_cast<double>(done) / seconds;
    text += ", " + engine::NumberText::fixed(rate, 1) + "/s";
    // 120 of 800 done in 10 seconds is 12.0/s, and the other 680 at that pace give "57s left".
    if (done < total)
        text += ", " + duration(static_cast<double>(total - done) / rate) + " left";
    else
        text += ", " + duration(seconds) + " in all";
    return text;
}

void LabProgress::advance() {
    ++m_done;
    if (m_quiet)
        return;
    const Clock::time_point now = Clock::now();
    if (now - m_lastShown >=
        (m_terminal ? Clock::duration(kTerminalEvery) : Clock::duration(kFileEvery)))
        show(now, false);
}

void LabProgress::finish() {
    if (!m_quiet)
        show(Clock::now(), true);
}

void LabProgress::show(Clock::time_point now, bool last) {
    m_lastShown = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const std::string text = line(m_done, m_total, seconds);
    // The carriage return goes back to the line's start and the escape code clears what a longer
    // earlier text left behind; only the last line moves the cursor down.
    if (m_terminal)
        m_write("\r" + text + "\033[K" + (last ? "\n" : ""));
    else
        m_write(text + "\n");
}
