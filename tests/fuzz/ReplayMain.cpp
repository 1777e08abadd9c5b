// Stands in for libFuzzer's driver in every build: each file of the given
// directories goes through the target once, in name order so that a run is
// repeatable. A fault found by fuzzing is kept as a file in the target's
// reproducers directory, and from then on every test run replays it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// Exactly as large as the file (no spare capacity), so that reading past the
// input is caught.
std::vector<std::uint8_t> bytesOf(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    std::vector<std::uint8_t> bytes(error ? 0 : static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path place = argv[i];
        std::error_code error;
        if (fs::is_regular_file(place, error)) {
            inputs.push_back(place);
            continue;
        }
        // Git keeps no empty directories: a target without reproducers has none.
        if (!fs::is_directory(place, error)) {
            std::printf("%s: none\n", place.c_str());
            continue;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(place, error)) {
            if (entry.is_regular_file(error)) {
                inputs.push_back(entry.path());
            }
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        // Printed first, so that a crash names the input that caused it.
        std::printf("%s\n", input.c_str());
        std::fflush(stdout);
        const std::vector<std::uint8_t> bytes = bytesOf(input);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
