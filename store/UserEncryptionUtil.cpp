#include "store/UserEncryptionUtil.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/KeyValueStore.hpp"
#include "store/EncryptionUtil.hpp"
#include "store/SavedOrder.hpp"

namespace {

// Whole-text scrambling; an empty text is refused by XORM and stays empty.
void scrambleWhole(std::string& text, const char* scrambleKey) {
    EncryptionUtil::XORM(text, 0, static_cast<int>(text.size()) - 1, scrambleKey);
}

// The leading decimal number of `text` as atoi reads it, but saturated at the
// int range: a tampered entry with too many digits must not be undefined.
int decimalValue(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

std::string UserEncryptionUtil::encodeInteger(int value, const char* scrambleKey) {
    char buffer[64] = {};
    std::snprintf(buffer, sizeof buffer, "%d", value);
    std::string text(buffer);
    scrambleWhole(text, scrambleKey);
    return text;
}

int UserEncryptionUtil::decodeInteger(const std::string& stored, const char* scrambleKey,
                                      int defaultValue) {
    std::string text = stored;
    scrambleWhole(text, scrambleKey);
    if (text.empty())
        return defaultValue;
    return decimalValue(text);
}

void UserEncryptionUtil::setIntegerForKey(engine::KeyValueStore* store, const char* key,
                                          const char* scrambleKey, int value) {
    if (store == nullptr || key == nullptr)
        return;
    // The rules read the file's value with the key as its scramble key.
    const auto merge = scrambleKey != nullptr && std::strcmp(key, scrambleKey) == 0
                           ? SavedOrder::ruleFor(key)
                           : nullptr;
    store->setStringForKey(key, encodeInteger(value, scrambleKey), merge);
    store->flush();
}

std::string UserEncryptionUtil::getStringForKey(engine::KeyValueStore* store, const char* key,
                                                const char* scrambleKey) {
    if (store == nullptr || key == nullptr)
        return {};
    std::string text = store->getStringForKey(key, "");
    scrambleWhole(text, scrambleKey);
    return text;
}

int UserEncryptionUtil::getIntegerForKey(engine::KeyValueStore* store, const char* key,
                                         const char* scrambleKey, int defaultValue) {
    if (store == nullptr || key == nullptr)
        return defaultValue;
    return decodeInteger(store->getStringForKey(key, ""), scrambleKey, defaultValue);
}

void UserEncryptionUtil::set(const std::string& key, int value) {
    setIntegerForKey(engine::KeyValueStore::getInstance(), key.c_str(), key.c_str(), value);
}

int UserEncryptionUtil::get(const std::string& key, int defaultValue) {
    return getIntegerForKey(engine::KeyValueStore::getInstance(), key.c_str(), key.c_str(),
                            defaultValue);
}

std::string UserEncryptionUtil::stageKey(const char* prefix, int stage) {
    // The "%s%d" form: the number in decimal without leading zeros.
    return std::string(prefix != nullptr ? prefix : "") + std::to_string(stage);
}
