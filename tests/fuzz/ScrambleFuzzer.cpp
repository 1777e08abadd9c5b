// Scrambled progress entries over a real store, as the game keeps them: the
// game's store writes, the next start of the game reads from the file. One
// entry under a key of the game holds tampered bytes, which the next start
// must read without harm; a value written under the same key with a suffix
// must read back as written. The input is the key (first byte: its kind,
// second: the stage), the value (the next four bytes), then the tampered
// entry. The tampered entry also goes through the scrambler twice with the
// key, which must give it back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/KeyValueStore.hpp"
#include "progress/EncryptionUtil.hpp"
#include "progress/UserEncryptionUtil.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

namespace {

// The game's kinds of scrambled entries; a bounded set of keys keeps the
// store file small however long the fuzzer runs.
constexpr const char* kKinds[] = {
    "KEY_STAGE_SCORE",    "KEY_STAGE_HIGHEST_SCORE", "KEY_GAME_STARS_GOT",     "KEY_STAGE_STATUS",
    "KEY_SELECTED_STAGE", "KEY_GAME_PLAY_TIME",      "KEY_GAME_TIME_REMAINING"};
constexpr std::size_t kHeader = 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        fuzzsupport::quietLog();
        return fuzzsupport::ScratchDir::path() + "/store.sqlite";
    }();
    // The running game's store: opened once, like the game's.
    static engine::KeyValueStore game(path);
    if (size < kHeader) {
        return 0;
    }
    const std::string key =
        UserEncryptionUtil::stageKey(kKinds[data[0] % std::size(kKinds)], data[1] % 81);
    const std::string valueKey = key + "_CHECK";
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

    game.setStringForKey(key, entry);
    UserEncryptionUtil::setIntegerForKey(&game, valueKey.c_str(), valueKey.c_str(), value);

    engine::KeyValueStore nextStart(path);
    (void)UserEncryptionUtil::getIntegerForKey(&nextStart, key.c_str(), key.c_str(), -1);
    if (UserEncryptionUtil::getIntegerForKey(&nextStart, valueKey.c_str(), valueKey.c_str(), -1) !=
        value) {
        fuzzsupport::broken("a scrambled value does not read back as written");
    }
    // Emptied again (committed with the next input's write), so that the
    // file stays small and every start's check of it quick.
    game.setStringForKey(key, "");
    return 0;
}
