#pragma once

#include <string>

namespace engine {
class KeyValueStore;
}

// Scrambled integer entries of the key-value store: the "%d" text of the value,
// scrambled over its whole length with `scrambleKey` (callers pass the store
// key again). Every write flushes, and an entry with an order (SavedOrder) is
// written by its rule, so that no write lowers what the file holds. An absent
// store does nothing / reads empty.
class UserEncryptionUtil {
public:
    static void setIntegerForKey(engine::KeyValueStore* store, const char* key,
                                 const char* scrambleKey, int value);
    [[nodiscard]] static std::string getStringForKey(engine::KeyValueStore* store, const char* key,
                                                     const char* scrambleKey);
    // Empty → defaultValue; otherwise atoi of the unscrambled text.
    [[nodiscard]] static int getIntegerForKey(engine::KeyValueStore* store, const char* key,
                                              const char* scrambleKey, int defaultValue);

    // An integer as it is stored, and a stored text's integer (empty →
    // defaultValue; otherwise atoi of the unscrambled text, saturated).
    [[nodiscard]] static std::string encodeInteger(int value, const char* scrambleKey);
    [[nodiscard]] static int decodeInteger(const std::string& stored, const char* scrambleKey,
                                           int defaultValue);

    // Conveniences for the common case (store = the shared store, scramble
    // key = the store key) and for per-stage keys ("%s%d").
    static void set(const std::string& key, int value);
    [[nodiscard]] static int get(const std::string& key, int defaultValue);
    [[nodiscard]] static std::string stageKey(const char* prefix, int stage);
};
