// The runner's input script.
#include <cstddef>
#include <cstdint>

#include "desktop/runner/Script.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

// Parses the input as a script and checks that a refusal carries a message and that accepted steps
// are in frame order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Script::Result result = Script::parseText(fuzzsupport::textOf(data, size));
    if (!result.script) {
        if (result.error.empty()) {
            fuzzsupport::broken("a refused script without a message");
        }
        return 0;
    }
    const auto& steps = result.script->steps();
    for (std::size_t i = 1; i < steps.size(); ++i) {
        // Steps may share a frame: 5, 5, 7 passes, 5, 4 does not.
        if (steps[i].frame < steps[i - 1].frame) {
            fuzzsupport::broken("script steps out of frame order");
        }
    }
    return 0;
}
