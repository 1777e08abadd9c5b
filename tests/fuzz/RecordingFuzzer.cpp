// A recording given to --replay: its header and its script. Whatever the
// bytes, a recording taken never names an option that writes a file, reads
// settings or reaches a service, holds no screenshot, and its settings are
// either taken by the command line or refused with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/runner/Recording.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

namespace {

bool writesOrReaches(const RunnerOptions& o) {
    return !o.tracePath.empty() || !o.recordPath.empty() || !o.replayPath.empty() ||
           !o.screenshotPath.empty() || !o.dataDir.empty() || !o.settingsPath.empty() ||
           !o.serviceUrl.empty() || !o.scriptPath.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Recording::Result result = Recording::parseText(fuzzsupport::textOf(data, size));
    if (!result.recording) {
        if (result.error.empty())
            fuzzsupport::broken("a refused recording without a message");
        return 0;
    }
    const Recording& recording = *result.recording;
    const auto& arguments = recording.arguments();
    for (const Script::Step& step : recording.script().steps())
        if (step.op == Script::Op::Screenshot)
            fuzzsupport::broken("a recording kept a screenshot");
    for (const auto& row : recording.store())
        if (row.key.empty() || (row.value.type != "text" && row.value.type != "integer" &&
                                row.value.type != "boolean"))
            fuzzsupport::broken("a store row of no key or of an unknown type");
    const auto options = RunnerOptions::parse(arguments, false);
    if (!options.options && options.error.empty())
        fuzzsupport::broken("recorded settings refused without a message");
    if (options.options && writesOrReaches(*options.options))
        fuzzsupport::broken("a recording named an option that writes or reaches out");
    if (options.options) {
        // What is written from the settings reads back as the same.
        const std::string again =
            Recording::headerText(*options.options, recording.store(), recording.usedService());
        const Recording::Result reread = Recording::parseText(again);
        if (!reread.recording || reread.recording->store().size() != recording.store().size())
            fuzzsupport::broken("a header written from read settings does not read back");
    }
    return 0;
}
