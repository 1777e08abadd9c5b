#include "desktop/lab/LabRun.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "desktop/lab/LabMerge.hpp"
#include "desktop/lab/LabPart.hpp"
#include "desktop/lab/LabProgress.hpp"
#include "desktop/lab/LabStats.hpp"
#include "desktop/lab/LabWorker.hpp"
#include "desktop/lab/ScratchDir.hpp"
#include "desktop/lab/WorkerPool.hpp"

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void onStopSignal(int number) {
    g_stopSignal = number;
}

// The signals that stop a run, caught for as long as it plays; the old
// handlers come back after.
class StopSignals {
public:
    StopSignals() {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: the pool's poll() returns at once.
        for (std::size_t k = 0; k < kSignals.size(); ++k)
            ::sigaction(kSignals[k], &action, &m_old[k]);
    }
    ~StopSignals() {
        for (std::size_t k = 0; k < kSignals.size(); ++k)
            ::sigaction(kSignals[k], &m_old[k], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> m_old{};
};

std::string readAll(const fs::path& path, bool& readable) {
    std::ifstream in(path, std::ios::binary);
    readable = static_cast<bool>(in);
    std::ostringstream text;
    if (readable)
        text << in.rdbuf();
    return text.str();
}

} // namespace

LabRun::LabRun(LabOptions options, Layouts layouts, std::string program)
    : m_options(std::move(options)), m_layouts(std::move(layouts)), m_program(std::move(program)) {}

int LabRun::run() {
    const LabOptions& o = m_options;
    // Refused now rather than after minutes of play.
    std::error_code failed;
    fs::create_directories(o.outDir, failed);
    if (failed || !fs::is_directory(o.outDir, failed)) {
        std::cerr << "tellumbo-lab: --out: cannot make the directory '" << o.outDir << "'\n"
                  << LabOptions::usage();
        return 2;
    }
    const fs::path journalPath =
        fs::path(o.outDir) / (o.shard ? LabPart::fileName(o.shardIndex, o.shardCount)
                                      : std::string(LabPart::kJournalName));
    const LabPart::Header header = LabPart::headerOf(o, m_layouts);
    const std::size_t total = o.attemptCount();
    const std::vector<std::size_t> mine = o.shardAttempts();

    std::vector<LabStats::Attempt> attempts(o.shard ? 0 : total);
    std::vector<bool> played(total, false);
    std::size_t alreadyPlayed = 0;
    std::size_t keptBytes = 0;
    bool complete = false;
    if (o.resume) {
        bool readable = false;
        const std::string text = readAll(journalPath, readable);
        if (!readable) {
            std::cerr << "tellumbo-lab: --resume: no run to go on with in '" << o.outDir << "' (no "
                      << journalPath.filename().string() << ")\n";
            return 2;
        }
        const LabPart::Contents part = LabPart::parse(text);
        if (!part.header) {
            std::cerr << "tellumbo-lab: --resume: " << journalPath.string() << ": " << part.error
                      << '\n';
            return 2;
        }
        if (!part.header->sameRun(header) || part.header->shardIndex != header.shardIndex ||
            part.header->shardCount != header.shardCount) {
            std::cerr << "tellumbo-lab: --resume: '" << o.outDir << "' holds the run "
                      << part.header->describeRun() << " (shard " << part.header->shardIndex << "/"
                      << part.header->shardCount << "), not " << header.describeRun() << " (shard "
                      << header.shardIndex << "/" << header.shardCount << "): give its arguments\n";
            return 2;
        }
        if (!part.error.empty())
            std::cerr << "tellumbo-lab: " << journalPath.string() << ": " << part.error
                      << "; going on from the " << part.entries.size() << " attempts before it\n";
        for (const LabPart::Entry& e : part.entries) {
            played[e.index] = true;
            if (!o.shard)
                attempts[e.index] = {e.plan, e.result};
        }
        alreadyPlayed = part.entries.size();
        keptBytes = part.goodBytes;
        complete = part.complete;
    }
    // The journal from its first line on, or from what it holds that reads.
    const int journal = ::open(journalPath.c_str(),
                               O_WRONLY | O_CREAT | O_CLOEXEC | (o.resume ? 0 : O_TRUNC), 0644);
    if (journal < 0 || ::ftruncate(journal, static_cast<off_t>(keptBytes)) != 0 ||
        ::lseek(journal, 0, SEEK_END) < 0 ||
        (keptBytes == 0 && !ScratchDir::writeAll(journal, LabPart::headerLine(header)))) {
        std::cerr << "tellumbo-lab: cannot write '" << journalPath.string()
                  << "': " << std::strerror(errno) << '\n';
        if (journal >= 0)
            ::close(journal);
        return 1;
    }
    std::vector<std::size_t> toPlay;
    for (const std::size_t index : mine)
        if (!played[index])
            toPlay.push_back(index);

    bool journalFailed = false;
    int status = 0;
    {
        // Caught before the scratch is made and until it is gone.
        g_stopSignal = 0;
        const StopSignals signals;
        // Where each worker keeps its own; taken away however the run ends but
        // a kill, with whatever the workers that were stopped left in it.
        const ScratchDir scratch("", "tellumbo-lab-run");
        if (scratch.path().empty()) {
            std::cerr << "tellumbo-lab: no scratch directory: " << std::strerror(errno) << '\n';
            ::close(journal);
            return 1;
        }
        LabOptions forWorkers = o;
        forWorkers.scratchDir = scratch.path();
        // What a worker started afresh would parse, for one played in a fork.
        const std::vector<std::string> workerArguments = forWorkers.workerArguments();
        const LabOptions workerOptions = LabOptions::parse(workerArguments, 1).options.value();
        LabProgress progress(toPlay.size(), o.quiet, ::isatty(STDERR_FILENO) != 0,
                             [](const std::string& text) { std::cerr << text << std::flush; });
        WorkerPool pool(
            m_program, workerArguments, [&workerOptions] { return LabWorker::run(workerOptions); },
            o.jobs);
        pool.setStopFlag(&g_stopSignal);
        pool.setNotice(
            [](const std::string& text) { std::cerr << "tellumbo-lab: " << text << '\n'; });
        // A finished part given again (a cluster's task run twice) starts no worker.
        const bool done =
            toPlay.empty() ||
            pool.run(
                toPlay,
                [&](std::size_t index, const LabAttempt::Result& result) {
                    const LabAttempt::Plan plan = o.attemptAt(index);
                    if (!ScratchDir::writeAll(journal, LabPart::entryLine({index, plan, result})) &&
                        !journalFailed) {
                        journalFailed = true;
                        std::cerr << "tellumbo-lab: cannot write '" << journalPath.string()
                                  << "': " << std::strerror(errno) << '\n';
                        g_stopSignal = SIGTERM;
                    }
                    if (!o.shard)
                        attempts[index] = {plan, result};
                    ++alreadyPlayed;
                    progress.advance();
                },
                [&](std::size_t index) {
                    const LabAttempt::Plan plan = o.attemptAt(index);
                    return "the attempt at stage " + std::to_string(plan.stage) + ", seed " +
                           std::to_string(plan.seed) + ", bot " + plan.bot;
                });
        progress.finish();
        if (!done) {
            const std::string resume = "; " + std::to_string(alreadyPlayed) + " of " +
                                       std::to_string(mine.size()) +
                                       " attempts are kept: go on with the same arguments and "
                                       "--resume " +
                                       o.outDir;
            if (journalFailed) {
                status = 1;
            } else if (pool.stopped()) {
                std::cerr << "tellumbo-lab: stopped by " << strsignal(g_stopSignal) << resume
                          << '\n';
                status = 128 + g_stopSignal;
            } else {
                std::cerr << "tellumbo-lab: " << pool.error() << resume << '\n';
                status = 1;
            }
        }
    }
    if (status == 0 && !complete && !ScratchDir::writeAll(journal, LabPart::endLine(mine.size()))) {
        std::cerr << "tellumbo-lab: cannot write '" << journalPath.string()
                  << "': " << std::strerror(errno) << '\n';
        status = 1;
    }
    ::close(journal);
    if (status != 0)
        return status;
    if (o.shard) {
        if (!o.quiet)
            std::cerr << "tellumbo-lab: shard " << o.shardIndex << "/" << o.shardCount
                      << " is done: " << journalPath.string() << '\n';
        return 0;
    }
    std::set<int> replaced;
    for (const auto& entry : m_layouts)
        replaced.insert(entry.first);
    status = LabMerge::writeReport(o, std::move(attempts), replaced);
    // The set is in place: the journal has done its work.
    if (status == 0)
        fs::remove(journalPath, failed);
    return status;
}
