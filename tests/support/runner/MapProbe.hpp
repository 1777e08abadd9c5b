#pragma once

#include <filesystem>

#include "engine/Geometry.hpp"

namespace testsupport {

// What a script taps to reach a stage from the title, for the progress in a
// data directory: the title's start button, the stage the map opens on and
// that stage's marker. Worked out in this process on a copy of the data
// directory, on a 640 × 960 frame laid out with the stand-in sizes of a
// headless run; the engine is reset afterwards.
struct MapProbe {
    engine::Vec2 start;
    int stage = 0;
    engine::Vec2 marker;

    // `scratchDir` holds the copy while the probe runs and is removed.
    [[nodiscard]] static MapProbe of(const std::filesystem::path& dataDir,
                                     const std::filesystem::path& scratchDir);
};

} // namespace testsupport
