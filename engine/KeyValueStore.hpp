#pragma once

#include <memory>
#include <string>

struct sqlite3;

namespace engine {

// The persistent key-value store (text, integer and boolean values) on SQLite,
// in the writable directory. Writes go to the database at once inside an open
// transaction; flush commits it, so a crash loses at most what was not
// flushed. An unreadable or corrupt database file is moved aside to
// "<file>.corrupt-<n>" (kept, not deleted), logged, and the store starts
// empty. Failing writes are logged and otherwise ignored: nothing throws.
// Every write is a `store` trace event.
class KeyValueStore {
public:
    // The shared store, opened on first use at FileUtils' writable path +
    // "tellumbo.sqlite". Never null.
    static KeyValueStore* getInstance();
    // Closes the shared store (flushing); the next getInstance reopens it.
    static void destroyInstance();

    explicit KeyValueStore(std::string databasePath);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    [[nodiscard]] std::string getStringForKey(const std::string& key,
                                              const std::string& defaultValue = "") const;
    [[nodiscard]] int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    [[nodiscard]] bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    void setStringForKey(const std::string& key, const std::string& value);
    void setIntegerForKey(const std::string& key, int value);
    void setBoolForKey(const std::string& key, bool value);
    [[nodiscard]] bool hasKey(const std::string& key) const;
    void flush();

    [[nodiscard]] const std::string& getDatabasePath() const { return m_path; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

} // namespace engine
