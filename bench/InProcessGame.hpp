#pragma once

// The real game driven in-process by the runner, on a scratch data directory
// of its own, for the benchmarks that time a piece of a running game.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/runner/Runner.hpp"
#include "desktop/runner/RunnerOptions.hpp"

class InProcessGame {
public:
    // `args`: the runner's options, without --data-dir; `name` names the
    // scratch directory. error() is empty when the runner started.
    InProcessGame(const std::string& name, std::vector<std::string> args)
        : m_dir(std::filesystem::temp_directory_path() /
                ("tellumbo-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(m_dir);
        args.push_back("--data-dir");
        args.push_back(m_dir.string());
        const auto parsed = RunnerOptions::parse(args, false);
        if (!parsed.options) {
            m_error = parsed.error;
            return;
        }
        m_runner = std::make_unique<Runner>(*parsed.options);
        if (!m_runner->begin(std::nullopt))
            m_error = "the runner did not start";
    }
    ~InProcessGame() {
        if (m_runner && m_error.empty())
            m_runner->finish();
        m_runner.reset();
        std::filesystem::remove_all(m_dir);
    }
    InProcessGame(const InProcessGame&) = delete;
    InProcessGame& operator=(const InProcessGame&) = delete;

    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] Runner& runner() { return *m_runner; }

private:
    std::filesystem::path m_dir;
    std::unique_ptr<Runner> m_runner;
    std::string m_error;
};
