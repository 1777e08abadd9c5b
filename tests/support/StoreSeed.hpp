#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {
class KeyValueStore;
}

namespace testsupport {

// Saved values a test starts from, written in one go: every entry, then one
// commit, where a write each would commit (and sync) once per value.
class StoreSeed {
public:
    struct Entry {
        Entry(std::string k, std::string text) : key(std::move(k)), value(std::move(text)) {}
        Entry(std::string k, const char* text) : key(std::move(k)), value(std::string(text)) {}
        Entry(std::string k, int number) : key(std::move(k)), value(number) {}
        Entry(std::string k, bool flag) : key(std::move(k)), value(flag) {}

        std::string key;
        std::variant<std::string, int, bool> value; // as setString/Integer/BoolForKey write it
    };

    // Into the shared store.
    static void write(std::initializer_list<Entry> entries);
    static void write(const std::vector<Entry>& entries);
    // Into `store`.
    static void write(engine::KeyValueStore& store, const std::vector<Entry>& entries);
    // Into the store file at `path`, opened for this and closed again.
    static void writeFile(const std::string& path, const std::vector<Entry>& entries);
};

} // namespace testsupport
