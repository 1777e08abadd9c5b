#pragma once

#include <string>

// The scrambler of saved progress: a keyed XOR that never produces a NUL byte
// and is its own inverse for texts without NUL bytes.
class EncryptionUtil {
public:
    // Scrambles text[first … last] (inclusive) in place with `key`; the key
    // index restarts at `first` and wraps. Returns 0 when done, −1 (text
    // unchanged) when first < 0, last is not below the length (compared
    // unsigned), last < first, or the key is empty.
    static int XORM(std::string& text, int first, int last, const char* key);
};
