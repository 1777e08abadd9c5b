// Scrambled progress entries over a real store (SQLite underneath). One store
// writes, as the running game does; a second store on the same file reads, as
// a later start of the game would: asked only for entries it has never seen,
// it reads them from the file. A tampered entry must be read without harm; a
// value written with the same scramble key must read back as written. The
// input is the key (first byte: its kind, second: the stage), the value (the
// next four bytes), then the tampered entry, which must also come back from
// being scrambled twice.
//
// Each entry is stored under a name of its own (the key and a count), so the
// reader never answers from what it read before; both stores start again on
// an empty file every few thousand inputs, so the file stays small.
//
// The tampered entry also stands in the file under the key itself when the
// reader writes the value there by the key's rule: an entry that only rises
// must read at least the value written, whatever the file held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/KeyValueStore.hpp"
#include "store/EncryptionUtil.hpp"
#include "store/SavedOrder.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

namespace {

// The game's kinds of scrambled entries.
constexpr const char* kKinds[] = {
    "KEY_STAGE_SCORE",    "KEY_STAGE_HIGHEST_SCORE", "KEY_GAME_STARS_GOT",     "KEY_STAGE_STATUS",
    "KEY_SELECTED_STAGE", "KEY_GAME_PLAY_TIME",      "KEY_GAME_TIME_REMAINING"};
constexpr std::size_t kHeader = 6;
constexpr unsigned kInputsPerFile = 4096;

struct Stores {
    std::unique_ptr<engine::KeyValueStore> writer;
    std::unique_ptr<engine::KeyValueStore> reader;
    unsigned used = kInputsPerFile;

    void renewIfUsed(const std::string& path) {
        if (used < kInputsPerFile) {
            return;
        }
        reader.reset();
        writer.reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        writer = std::make_unique<engine::KeyValueStore>(path);
        reader = std::make_unique<engine::KeyValueStore>(path);
        used = 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        fuzzsupport::quietLog();
        return fuzzsupport::ScratchDir::path() + "/store.sqlite";
    }();
    static Stores stores;
    if (size < kHeader) {
        return 0;
    }
    const std::string key =
        UserEncryptionUtil::stageKey(kKinds[data[0] % std::size(kKinds)], data[1] % 81);
    std::int32_t value = 0;
    std::memcpy(&value, data + 2, sizeof value);
    const std::string entry = fuzzsupport::textOf(data + kHeader, size - kHeader);

    if (entry.find('\0') == std::string::npos) {
        std::string twice = entry;
        EncryptionUtil::XORM(twice, 0, static_cast<int>(twice.size()) - 1, key.c_str());
        EncryptionUtil::XORM(twice, 0, static_cast<int>(twice.size()) - 1, key.c_str());
        if (twice != entry) {
            fuzzsupport::broken("scrambling twice does not give the text back");
        }
    }

    stores.renewIfUsed(path);
    const std::string name = key + "#" + std::to_string(stores.used++);
    const std::string tamperedName = name + "/tampered";
    const std::string writtenName = name + "/written";
    stores.writer->setStringForKey(tamperedName, entry);
    UserEncryptionUtil::setIntegerForKey(stores.writer.get(), writtenName.c_str(), key.c_str(),
                                         value);

    (void)UserEncryptionUtil::getIntegerForKey(stores.reader.get(), tamperedName.c_str(),
                                               key.c_str(), -1);

    stores.writer->setStringForKey(key, entry);
    stores.writer->flush();
    UserEncryptionUtil::setIntegerForKey(stores.reader.get(), key.c_str(), key.c_str(), value);
    const int merged =
        UserEncryptionUtil::getIntegerForKey(stores.reader.get(), key.c_str(), key.c_str(), -1);
    const auto rule = SavedOrder::ruleFor(key);
    const bool rises = rule != nullptr && key.rfind("KEY_GAME_PLAY_TIME", 0) != 0;
    if ((rule == nullptr && merged != value) || (rises && merged < value)) {
        fuzzsupport::broken("a write by its rule reads back lower than written");
    }
    if (UserEncryptionUtil::getIntegerForKey(stores.reader.get(), writtenName.c_str(), key.c_str(),
                                             -1) != value) {
        fuzzsupport::broken("a scrambled value does not read back as written");
    }
    return 0;
}
