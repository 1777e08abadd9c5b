#include "progress/UserEncryptionUtil.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "engine/KeyValueStore.hpp"
#include "progress/EncryptionUtil.hpp"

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

void UserEncryptionUtil::setIntegerForKey(engine::KeyValueStore* store, const char* key,
                                          const char* scrambleKey, int value) {
    if (store == nullptr || key == nullptr)
        return;
    char buffer[64] = {};
    std::snprintf(buffer, sizeof buffer, "%d", value);
    std::string text(buffer);
    scrambleWhole(text, scrambleKey);
    store->setStringForKey(key, text);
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
    const std::string text = getStringForKey(store, key, scrambleKey);
    if (text.empty())
        return defaultValue;
    return decimalValue(text);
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
