#include "tests/support/CommaLocale.hpp"

#include <clocale>
#include <cstring>
#include <stdexcept>

namespace testsupport {

CommaLocale::CommaLocale() : m_previous(std::locale()) {
    try {
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        return;
    }
    // std::locale::global set the C library's locale too.
    const std::lconv* conventions = std::localeconv();
    m_set = conventions && std::strcmp(conventions->decimal_point, ",") == 0;
}

CommaLocale::~CommaLocale() {
    std::locale::global(m_previous);
    // A global locale without a name leaves the C library's as it was.
    std::setlocale(LC_ALL, "C");
}

} // namespace testsupport
