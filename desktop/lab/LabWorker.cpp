#include "desktop/lab/LabWorker.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <sstream>

#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/ScratchDir.hpp"
#include "engine/Log.hpp"

std::string LabWorker::formatResult(std::size_t index, const LabAttempt::Result& r) {
    return std::to_string(index) + ' ' + r.toJson().dump() + '\n';
}

std::optional<LabWorker::Answer> LabWorker::parseResult(const std::string& line) {
    const std::size_t space = line.find(' ');
    if (space == 0 || space == std::string::npos || line.find_first_not_of("0123456789") != space)
        return std::nullopt;
    Answer a;
    std::istringstream number(line.substr(0, space));
    number.imbue(std::locale::classic());
    if (!(number >> a.index))
        return std::nullopt;
    const nlohmann::json json = nlohmann::json::parse(line.substr(space + 1), nullptr, false);
    auto result = LabAttempt::Result::fromJson(json);
    // A worker plays; only the lab itself calls an attempt crashed.
    if (!result || result->outcome == LabAttempt::kCrashed)
        return std::nullopt;
    a.result = std::move(*result);
    return a;
}

int LabWorker::run(const LabOptions& options) {
    // Answers go to the real standard output; whatever else writes there
    // lands on standard error.
    const int answers = ::dup(STDOUT_FILENO);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("tellumbo-lab worker");
        return 1;
    }
    // The game's diagnostic lines would cost more than they tell here.
    engine::Log::setSink([](const std::string&) {});
    engine::Log::setDetailSink([](const std::string&) {});
    // The lab decides what an interruption means and stops its workers
    // itself; and a lab that is gone makes an answer fail, not kill.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // Inside the run's, which the lab removes whatever becomes of the worker.
    const ScratchDir scratch(options.scratchDir, "tellumbo-lab");
    if (scratch.path().empty()) {
        std::cerr << "tellumbo-lab worker: no scratch directory\n";
        return 1;
    }
    LabAttempt attempt(scratch.path() + "/data");
    const std::size_t total = options.attemptCount();
    for (std::string line; std::getline(std::cin, line);) {
        char* end = nullptr;
        const unsigned long long index = std::strtoull(line.c_str(), &end, 10);
        if (line.empty() || *end != '\0' || index >= total) {
            std::cerr << "tellumbo-lab worker: not an attempt: '" << line << "'\n";
            return 1;
        }
        const LabAttempt::Result result = attempt.play(options.attemptAt(index));
        if (!ScratchDir::writeAll(answers, formatResult(index, result)))
            return 1;
    }
    ::close(answers);
    return 0;
}
