/*
 * Picks the display for a run: headless when asked for, otherwise SDL's, falling back to headless
 * when that cannot be created, with the reason sent to the notice callback or the log.
 */
#include "desktop/window/DisplayBackend.hpp"

#include "desktop/window/HeadlessDisplay.hpp"
#include "desktop/window/SdlLoader.hpp"
#include "engine/Log.hpp"

std::unique_ptr<DisplayBackend> DisplayBackend::create(const Options& options) {
    if (options.headless)
        return std::make_unique<HeadlessDisplay>(options);
    std::string error;
    if (auto display = SdlLoader::createDisplay(options, error))
        return display;
    const std::string line = "no window (" + error + "): running headless";
    if (options.notice)
        options.notice(line);
    else
        engine::Log::line(line);
    return std::make_unique<HeadlessDisplay>(options);
}
