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

// How a worker's notice names the attempt it failed on.
std::string attemptName(const LabAttempt::Plan& plan) {
    return "the attempt at stage " + std::to_string(plan.stage) + ", seed " +
           std::to_string(plan.seed) + ", bot " + plan.bot;
}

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
    m_journalPath = fs::path(o.outDir) / (o.shard ? LabPart::fileName(o.shardIndex, o.shardCount)
                                                  : std::string(LabPart::kJournalName));
    const LabPart::Header header = LabPart::headerOf(o, m_layouts);
    const std::size_t total = o.attemptCount();
    const std::vector<std::size_t> mine = o.shardAttempts();

    m_attempts.assign(o.shard ? 0 : total, LabStats::Attempt{});
    m_played.assign(total, false);
    m_alreadyPlayed = 0;
    m_keptBytes = 0;
    m_complete = false;
    if (o.resume) {
        if (const int status = readJournal(header); status != 0)
            return status;
    }
    if (const int status = openJournal(header); status != 0)
        return status;
    std::vector<std::size_t> toPlay;
    for (const std::size_t index : mine)
        if (!m_played[index])
            toPlay.push_back(index);
    const int status = endJournal(play(toPlay, mine.size()), mine.size());
    if (status != 0)
        return status;
    if (o.shard) {
        if (!o.quiet)
            std::cerr << "tellumbo-lab: shard " << o.shardIndex << "/" << o.shardCount
                      << " is done: " << m_journalPath.string() << '\n';
        return 0;
    }
    return writeReport();
}

// What a --resume finds in the journal: the attempts played, and how much
// of it reads.
int LabRun::readJournal(const LabPart::Header& header) {
    const LabOptions& o = m_options;
    bool readable = false;
    const std::string text = readAll(m_journalPath, readable);
    if (!readable) {
        std::cerr << "tellumbo-lab: --resume: no run to go on with in '" << o.outDir << "' (no "
                  << m_journalPath.filename().string() << ")\n";
        return 2;
    }
    const LabPart::Contents part = LabPart::parse(text);
    if (!part.header) {
        std::cerr << "tellumbo-lab: --resume: " << m_journalPath.string() << ": " << part.error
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
        std::cerr << "tellumbo-lab: " << m_journalPath.string() << ": " << part.error
                  << "; going on from the " << part.entries.size() << " attempts before it\n";
    for (const LabPart::Entry& e : part.entries) {
        m_played[e.index] = true;
        if (!o.shard)
            m_attempts[e.index] = {e.plan, e.result};
    }
    m_alreadyPlayed = part.entries.size();
    m_keptBytes = part.goodBytes;
    m_complete = part.complete;
    return 0;
}

// The journal from its first line on, or from what it holds that reads.
int LabRun::openJournal(const LabPart::Header& header) {
    m_journal = ::open(m_journalPath.c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC | (m_options.resume ? 0 : O_TRUNC), 0644);
    if (m_journal < 0 || ::ftruncate(m_journal, static_cast<off_t>(m_keptBytes)) != 0 ||
        ::lseek(m_journal, 0, SEEK_END) < 0 ||
        (m_keptBytes == 0 && !ScratchDir::writeAll(m_journal, LabPart::headerLine(header)))) {
        std::cerr << "tellumbo-lab: cannot write '" << m_journalPath.string()
                  << "': " << std::strerror(errno) << '\n';
        if (m_journal >= 0)
            ::close(m_journal);
        m_journal = -1;
        return 1;
    }
    return 0;
}

// The attempts not yet played, by the workers, each into the journal as it
// comes.
int LabRun::play(const std::vector<std::size_t>& toPlay, std::size_t shardSize) {
    const LabOptions& o = m_options;
    // Caught before the scratch is made and until it is gone.
    g_stopSignal = 0;
    const StopSignals signals;
    // Where each worker keeps its own; taken away however the run ends but
    // a kill, with whatever the workers that were stopped left in it.
    const ScratchDir scratch("", "tellumbo-lab-run");
    if (scratch.path().empty()) {
        std::cerr << "tellumbo-lab: no scratch directory: " << std::strerror(errno) << '\n';
        ::close(m_journal);
        m_journal = -1;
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
    pool.setNotice([](const std::string& text) { std::cerr << "tellumbo-lab: " << text << '\n'; });
    // A finished part given again (a cluster's task run twice) starts no worker.
    bool journalFailed = false;
    const bool done =
        toPlay.empty() || pool.run(
                              toPlay,
                              [&](std::size_t index, const LabAttempt::Result& result) {
                                  keep(index, result, journalFailed);
                                  progress.advance();
                              },
                              [&o](std::size_t index) { return attemptName(o.attemptAt(index)); });
    progress.finish();
    if (done)
        return 0;
    return journalFailed ? 1 : stoppedEarly(pool, shardSize);
}

void LabRun::keep(std::size_t index, const LabAttempt::Result& result, bool& journalFailed) {
    const LabAttempt::Plan plan = m_options.attemptAt(index);
    if (!ScratchDir::writeAll(m_journal, LabPart::entryLine({index, plan, result})) &&
        !journalFailed) {
        journalFailed = true;
        std::cerr << "tellumbo-lab: cannot write '" << m_journalPath.string()
                  << "': " << std::strerror(errno) << '\n';
        g_stopSignal = SIGTERM;
    }
    if (!m_options.shard)
        m_attempts[index] = {plan, result};
    ++m_alreadyPlayed;
}

// The run ended before its last attempt: why, and how to go on with it.
int LabRun::stoppedEarly(const WorkerPool& pool, std::size_t shardSize) const {
    const std::string resume = "; " + std::to_string(m_alreadyPlayed) + " of " +
                               std::to_string(shardSize) +
                               " attempts are kept: go on with the same arguments and "
                               "--resume " +
                               m_options.outDir;
    if (pool.stopped()) {
        std::cerr << "tellumbo-lab: stopped by " << strsignal(g_stopSignal) << resume << '\n';
        return 128 + g_stopSignal;
    }
    std::cerr << "tellumbo-lab: " << pool.error() << resume << '\n';
    return 1;
}

// The journal's end line once every attempt is in, and the journal closed.
int LabRun::endJournal(int status, std::size_t shardSize) {
    if (m_journal < 0)
        return status;
    if (status == 0 && !m_complete &&
        !ScratchDir::writeAll(m_journal, LabPart::endLine(shardSize))) {
        std::cerr << "tellumbo-lab: cannot write '" << m_journalPath.string()
                  << "': " << std::strerror(errno) << '\n';
        status = 1;
    }
    ::close(m_journal);
    m_journal = -1;
    return status;
}

int LabRun::writeReport() {
    std::set<int> replaced;
    for (const auto& entry : m_layouts)
        replaced.insert(entry.first);
    const int status = LabMerge::writeReport(m_options, std::move(m_attempts), replaced);
    // The set is in place: the journal has done its work.
    std::error_code failed;
    if (status == 0)
        fs::remove(m_journalPath, failed);
    return status;
}
