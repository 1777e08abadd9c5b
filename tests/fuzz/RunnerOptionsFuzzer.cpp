// The runner's command line: the input is its arguments, one a line; the
// first byte says whether a display is there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "desktop/runner/RunnerOptions.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool display = (data[0] & 1) != 0;
    const std::string text = fuzzsupport::textOf(data + 1, size - 1);
    std::vector<std::string> args;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const RunnerOptions::Result result = RunnerOptions::parse(args, display);
    if (!result.options && result.error.empty()) {
        fuzzsupport::broken("refused options without a message");
    }
    return 0;
}
