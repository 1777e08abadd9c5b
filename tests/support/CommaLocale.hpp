#pragma once

#include <locale>

namespace testsupport {

// A locale whose decimal point is a comma (de_DE.UTF-8), as a desktop toolkit
// or a test harness may set it, for the C library (setlocale) and for the
// streams (std::locale::global) at once, for the object's lifetime; the
// previous one comes back when it goes. tools/install-deps.sh makes the locale;
// where it is missing, isSet() is false and the test says so and skips.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    [[nodiscard]] bool isSet() const { return m_set; }
    // For GTEST_SKIP() when it is not set.
    [[nodiscard]] static const char* missing() {
        return "de_DE.UTF-8 is not installed here (tools/install-deps.sh makes it)";
    }

private:
    std::locale m_previous;
    bool m_set = false;
};

} // namespace testsupport
