// The level lab's --layouts file: whatever it reads is a real stage or a
// message naming a line.
#include <cstddef>
#include <cstdint>

#include "desktop/lab/LayoutFile.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LayoutFile::Result result = LayoutFile::parse(fuzzsupport::textOf(data, size));
    if (result.stages.empty()) {
        // Searching backwards from position 0 can match only at the very start, so "line " must
        // open the message.
        if (result.error.rfind("line ", 0) != 0) {
            fuzzsupport::broken("a refused file without its line");
        }
        return 0;
    }
    if (!result.error.empty()) {
        fuzzsupport::broken("stages and an error together");
    }
    // Starting at 0 makes 1 the lowest stage allowed. Numbers must then rise strictly up to 80: 3
    // followed by 3 stops the run, 3 followed by 7 passes.
    int last = 0;
    for (const LayoutFile::Stage& stage : result.stages) {
        if (stage.stage <= last || stage.stage > 80) {
            fuzzsupport::broken("stages out of order, twice or out of range");
        }
        last = stage.stage;
        for (const std::string& row : stage.rows) {
            // "01234501" passes; a ninth character or a 6 does not.
            if (row.size() != 8 || row.find_first_not_of("012345") != std::string::npos) {
                fuzzsupport::broken("a row that is no row of tiles");
            }
        }
    }
    return 0;
}
