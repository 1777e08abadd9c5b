// The settings file (--settings): a JSON object of text values. A file that
// sets a credential also gives the log a secret to mask, so the masking runs
// over the lines the file makes the reader write.
#include <cstddef>
#include <cstdint>

#include "online/AppSettings.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzzsupport::quietLog(), true);
    (void)quiet;
    AppSettings& settings = AppSettings::instance();
    settings.resetToDefaults();
    const std::string file =
        fuzzsupport::ScratchDir::write("settings.json", fuzzsupport::textOf(data, size));
    if (settings.loadFile(file)) {
        (void)settings.getInt(AppSettings::kAppExTradeNumber);
        (void)settings.getInt(AppSettings::kAdstirFrameNo);
    }
    settings.resetToDefaults();
    return 0;
}
