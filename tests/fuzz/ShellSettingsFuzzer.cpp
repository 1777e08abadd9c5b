// The settings a phone's shell hands over at load: keys and values in turn,
// here one a line. The files folder and the trace file are kept inside the
// scratch folder, so that a run writes nowhere else; every other key and
// value goes in as given (seeds, epochs, the application's settings,
// unknown keys).
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "android/PhoneShell.hpp"
#include "engine/Clock.hpp"
#include "online/AppSettings.hpp"
#include "screen/Util.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzzsupport::quietLog(), true);
    (void)quiet;
    std::map<std::string, std::string> settings;
    std::istringstream lines(fuzzsupport::textOf(data, size));
    for (std::string key, value; std::getline(lines, key) && std::getline(lines, value);) {
        if (key == PhoneShell::kFilesDir || key == PhoneShell::kTraceFile)
            value = fuzzsupport::ScratchDir::path() + "/" + key;
        settings[key] = value;
    }
    {
        PhoneShell shell;
        shell.configure(settings);
    }
    AppSettings::instance().resetToDefaults();
    Util::setSeedOverride(std::nullopt);
    engine::Clock::setEpoch(std::nullopt);
    return 0;
}
