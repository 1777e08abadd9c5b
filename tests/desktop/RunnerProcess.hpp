#pragma once

// Runs the real runner as a child process with a fresh data directory and no
// display, capturing its exit status and output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace runner_test {

namespace fs = std::filesystem;

using Outcome = testsupport::ChildProcess::Outcome;

inline std::string readFile(const fs::path& p) {
    return testsupport::ChildProcess::readFile(p);
}

// A store line's value as the store's getStringForKey gives it back.
inline std::string storedText(const nlohmann::json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    return std::to_string(value.get<long long>());
}

class RunnerProcessFixture : public testing::Test {
protected:
    void SetUp() override {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = fs::temp_directory_path() /
                ("tellumbo-runner-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the runner with a fresh data directory, no display and `input` on
    // standard input; its streams pass through the files stdin, stdout and
    // stderr of the test directory.
    Outcome run(std::vector<std::string> args, const std::string& input = "",
                const std::string& dataDir = "") {
        args.insert(args.begin(), {m_program, "--data-dir",
                                   dataDir.empty() ? (m_dir / "data").string() : dataDir});
        return testsupport::ChildProcess::run(args, input, m_dir, {"DISPLAY", "WAYLAND_DISPLAY"});
    }

    static std::vector<nlohmann::json> lines(const std::string& text) {
        return testsupport::TraceRecorder::parseLines(text);
    }

    std::filesystem::path m_dir;
    // The runner that run() starts.
    std::string m_program = TELLUMBO_BINARY;
};

} // namespace runner_test
