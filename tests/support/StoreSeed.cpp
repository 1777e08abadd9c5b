/*
 * Fills a key-value store with typed entries. The other overloads and writeFile all end in the one
 * that takes a store, which picks the setter by the type an entry holds and flushes once after the
 * loop.
 */
#include "tests/support/StoreSeed.hpp"

#include "engine/KeyValueStore.hpp"

namespace testsupport {

void StoreSeed::write(std::initializer_list<Entry> entries) {
    write(std::vector<Entry>(entries));
}

void StoreSeed::write(const std::vector<Entry>& entries) {
    write(*engine::KeyValueStore::getInstance(), entries);
}

void StoreSeed::write(engine::KeyValueStore& store, const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
        if (const auto* text = std::get_if<std::string>(&entry.value))
            store.setStringForKey(entry.key, *text);
        else if (const auto* number = std::get_if<int>(&entry.value))
            store.setIntegerForKey(entry.key, *number);
        else
            store.setBoolForKey(entry.key, std::get<bool>(entry.value));
    }
    store.flush();
}

void StoreSeed::writeFile(const std::string& path, const std::vector<Entry>& entries) {
    // Local, so it is destroyed on return, after write() has flushed.
    engine::KeyValueStore store(path);
    write(store, entries);
}

} // namespace testsupport
