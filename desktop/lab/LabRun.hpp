#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LabPart.hpp"
#include "desktop/lab/LabStats.hpp"

class WorkerPool;

// A lab run, whole or one shard of it: its attempts are played by workers
// (WorkerPool) and each result is written, as it comes, to the run's journal
// in --out (a part, LabPart: "part-K-of-N.jsonl" for a shard, which is then
// what the shard leaves; ".journal.jsonl" for a whole run, taken away once
// the report is in place). So a run that is stopped — by SIGINT, SIGTERM or
// SIGHUP, a lost machine, a kill — is gone on with by --resume from what it
// had played. A signal stops the workers, takes the scratch directory away
// and leaves the journal; the report's four files are replaced as a set
// (OutputSet).
class LabRun {
public:
    using Layouts = std::map<int, std::array<std::string, 8>>;

    // `layouts`: those --layouts gave (already in the stage table);
    // `program`: the lab's own executable, for the workers.
    LabRun(LabOptions options, Layouts layouts, std::string program);

    // The exit status: 0 done, 1 failed, 2 nothing to resume or another
    // run's journal, 128 + the signal when stopped by one.
    int run();

private:
    // The steps of run(); each answers an exit status, 0 to go on.
    int readJournal(const LabPart::Header& header);
    int openJournal(const LabPart::Header& header);
    int play(const std::vector<std::size_t>& toPlay, std::size_t shardSize);
    // One attempt's result, into the journal and the run's own list;
    // `journalFailed` once a line could not be written (the run then stops).
    void keep(std::size_t index, const LabAttempt::Result& result, bool& journalFailed);
    int stoppedEarly(const WorkerPool& pool, std::size_t shardSize) const;
    int endJournal(int status, std::size_t shardSize);
    int writeReport();

    LabOptions m_options;
    Layouts m_layouts;
    std::string m_program;

    // What one run() works on.
    std::filesystem::path m_journalPath;
    int m_journal = -1;
    std::vector<LabStats::Attempt> m_attempts; // a whole run's, by index
    std::vector<bool> m_played;
    std::size_t m_alreadyPlayed = 0;
    std::size_t m_keptBytes = 0; // of the journal, that read
    bool m_complete = false;     // the journal's end line is there
};
