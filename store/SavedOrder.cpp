#include "store/SavedOrder.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "store/UserEncryptionUtil.hpp"

namespace {

enum class Kind { Rises, Counts };

struct Order {
    const char* key;
    bool perStage; // the key is `key` followed by a stage number
    Kind kind;
    // The values the game reads as meant; any other on file (a tampered
    // entry) counts as absent, so that a stage the map reads as locked can
    // still be unlocked.
    int lowest;
    int highest;
};

constexpr Order kOrders[] = {
    {"KEY_STAGE_STATUS", true, Kind::Rises, 0, 2},
    {"KEY_GAME_STARS_GOT", true, Kind::Rises, 0, 3},
    {"KEY_STAGE_HIGHEST_SCORE", true, Kind::Rises, INT_MIN, INT_MAX},
    {"KEY_ITEM_HELP_SHOW_TIME", false, Kind::Rises, 0, 1},
    {"KEY_ITEM_HELP_SHOW_MULTI", false, Kind::Rises, 0, 1},
    {"KEY_ITEM_HELP_SHOW_HORIZONTAL", false, Kind::Rises, 0, 1},
    {"KEY_ITEM_HELP_SHOW_VERTICAL", false, Kind::Rises, 0, 1},
    {"KEY_GAME_PLAY_TIME", false, Kind::Counts, INT_MIN, INT_MAX},
};

bool isStageNumber(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

const Order* orderOf(const std::string& key) {
    for (const Order& order : kOrders) {
        const std::size_t length = std::strlen(order.key);
        if (key.compare(0, length, order.key) != 0) {
            continue;
        }
        const char* rest = key.c_str() + length;
        if (order.perStage ? isStageNumber(rest) : *rest == '\0') {
            return &order;
        }
    }
    return nullptr;
}

// An entry's number, or nullopt for none (absent, empty, or out of range).
std::optional<int> valueOf(const Order& order, const std::string& key,
                           const std::optional<std::string>& stored) {
    if (!stored || stored->empty()) {
        return std::nullopt;
    }
    const int value = UserEncryptionUtil::decodeInteger(*stored, key.c_str(), 0);
    if (value < order.lowest || value > order.highest) {
        return std::nullopt;
    }
    return value;
}

std::string rises(const std::string& key, const std::optional<std::string>& onDisk,
                  const std::optional<std::string>&, const std::string& written) {
    const Order& order = *orderOf(key);
    const std::optional<int> saved = valueOf(order, key, onDisk);
    const int wanted = UserEncryptionUtil::decodeInteger(written, key.c_str(), 0);
    return saved && *saved > wanted ? *onDisk : written;
}

std::string counts(const std::string& key, const std::optional<std::string>& onDisk,
                   const std::optional<std::string>& seen, const std::string& written) {
    const Order& order = *orderOf(key);
    // What the game read (its default 0 for none) and what it wrote give
    // what it counted.
    const long long before = valueOf(order, key, seen).value_or(0);
    const long long after = UserEncryptionUtil::decodeInteger(written, key.c_str(), 0);
    const long long saved = valueOf(order, key, onDisk).value_or(0);
    const long long total = std::clamp(saved + (after - before), static_cast<long long>(INT_MIN),
                                       static_cast<long long>(INT_MAX));
    if (total == after) {
        return written;
    }
    return UserEncryptionUtil::encodeInteger(static_cast<int>(total), key.c_str());
}

} // namespace

engine::KeyValueStore::Merge SavedOrder::ruleFor(const std::string& key) {
    const Order* order = orderOf(key);
    if (order == nullptr) {
        return nullptr;
    }
    return order->kind == Kind::Rises ? rises : counts;
}
