#pragma once

#include <string>

#include "engine/KeyValueStore.hpp"

// The saved entries that have an order, and how a write of one meets what
// the file holds when it is committed. A stage's status, its stars, its best
// total and the help flags only rise: a write never lowers the file's value,
// even one made from a default read while the file was locked, or by a second
// copy of the game that had not seen the other's save. The result-screen
// counter counts: a write adds what it added to the value it had seen to
// the file's value, so two copies that each count one both count. Every
// other entry is simply the latest write.
class SavedOrder {
public:
    // The rule for `key` (scrambled with its own text), or nullptr when the
    // latest write wins.
    [[nodiscard]] static engine::KeyValueStore::Merge ruleFor(const std::string& key);
};
