#pragma once

// Shared pieces of the fuzz targets: a quiet log, a scratch directory for the
// parsers that read files, and a way to stop on a broken promise that both
// libFuzzer and the replay tests report as a crash.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/Log.hpp"

namespace fuzzsupport {

// Log lines would cost more than the parsing; they still go through the
// log's own path (masking included), only the sink drops them.
inline void quietLog() {
    engine::Log::setSink([](const std::string&) {});
}

// A promise of the code under test does not hold for this input.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

// One directory per process, in memory when the machine offers it, removed at
// exit.
class ScratchDir {
public:
    static const std::string& path() {
        static const ScratchDir dir;
        return dir.m_path;
    }

    static std::string write(const std::string& name, const std::string& bytes) {
        const std::string file = path() + "/" + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }

private:
    ScratchDir() {
        const std::filesystem::path base = access("/dev/shm", W_OK) == 0
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "tellumbo-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            broken("no scratch directory");
        }
        m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    std::string m_path;
};

inline std::string textOf(const unsigned char* data, std::size_t size) {
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace fuzzsupport
