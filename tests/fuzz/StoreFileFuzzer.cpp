// A store file of any bytes, as a disk, another program or an attacker may
// leave one: the store opens it (its check, and a repair of what is damaged
// or not its own schema), reads and writes progress in it, and closes it.
// Nothing may crash or hang, and the game's write must read back. Then
// either the file it leaves is a store of its own, which a second start
// opens without a word and which holds the write, or (a file SQLite cannot
// read at all, such as one that runs it out of memory) the store kept its
// values in memory and left the file exactly as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        fuzzsupport::quietLog();
        return fuzzsupport::ScratchDir::path() + "/store";
    }();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/tellumbo.sqlite";
    const std::string input = fuzzsupport::textOf(data, size);
    fuzzsupport::ScratchDir::write("store/tellumbo.sqlite", input);
    bool memoryOnly = false;
    const engine::Log::Sink quiet = engine::Log::setSink([&](const std::string& line) {
        memoryOnly = memoryOnly || line.find("kept in memory only") != std::string::npos;
    });
    {
        engine::KeyValueStore store(path, std::chrono::milliseconds(0));
        (void)store.getStringForKey("HOUSE_ADS_LINK");
        (void)UserEncryptionUtil::getIntegerForKey(&store, "KEY_STAGE_STATUS2", "KEY_STAGE_STATUS2",
                                                   0);
        UserEncryptionUtil::setIntegerForKey(&store, "KEY_STAGE_STATUS2", "KEY_STAGE_STATUS2", 1);
        if (UserEncryptionUtil::getIntegerForKey(&store, "KEY_STAGE_STATUS2", "KEY_STAGE_STATUS2",
                                                 -1) < 1) {
            fuzzsupport::broken("an unlocked stage reads as locked");
        }
    }
    if (memoryOnly) {
        engine::Log::setSink(quiet);
        std::ifstream in(path, std::ios::binary);
        const std::string left((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (left != input) {
            fuzzsupport::broken("a file the store could not use was changed");
        }
        return 0;
    }
    int lines = 0;
    engine::Log::setSink([&](const std::string&) { ++lines; });
    {
        engine::KeyValueStore again(path, std::chrono::milliseconds(0));
        if (UserEncryptionUtil::getIntegerForKey(&again, "KEY_STAGE_STATUS2", "KEY_STAGE_STATUS2",
                                                 -1) < 1) {
            fuzzsupport::broken("a saved unlock is lost");
        }
    }
    engine::Log::setSink(quiet);
    if (lines != 0) {
        fuzzsupport::broken("the file left behind is not a store of its own");
    }
    return 0;
}
