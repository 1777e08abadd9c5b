#include "store/EncryptionUtil.hpp"

#include <cstring>

int EncryptionUtil::XORM(std::string& text, int first, int last, const char* key) {
    // An empty text has last index −1, which as an unsigned index is never
    // below the length: it is refused by the same test as a range past the end.
    if (first < 0 || static_cast<std::size_t>(static_cast<unsigned>(last)) >= text.size() ||
        last < first || key == nullptr || key[0] == '\0')
        return -1;

    const std::size_t keyLength = std::strlen(key);
    std::size_t k = 0;
    for (int p = first; p <= last; ++p) {
        if (k >= keyLength)
            k = 0;
        const char keyByte = key[k];
        const char scrambled = static_cast<char>(text[p] ^ keyByte);
        // A byte equal to its key byte would become NUL; it stays as it is, which
        // keeps the text NUL-free and the operation its own inverse.
        text[p] = scrambled == '\0' ? keyByte : scrambled;
        ++k;
    }
    return 0;
}
