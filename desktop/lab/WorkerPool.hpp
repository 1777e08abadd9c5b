#pragma once

#include <csignal>
#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "desktop/lab/LabAttempt.hpp"

// The worker processes of a lab run and the handing out of its attempts.
// Each worker is the lab's own program started afresh (not just a fork of
// this one, which may hold threads and whatever state it built), told the
// run's options, and fed attempt numbers over a pipe, two at a time so that
// it never waits for the next; its answers come back over another pipe. Which
// worker plays an attempt changes nothing in its result, so the results do
// not depend on how many workers there are.
//
// A worker that dies is replaced, and the attempt it was playing is played
// again by another; an attempt during which a worker dies twice is given up:
// it comes back as a result of its own, outcome "crashed", and the run goes
// on (its attempts are the same wherever they are played, so a death that
// does not come again changes nothing in the files).
//
// Where the program cannot be started again (the lab itself runs under a
// user-mode emulator that cannot start a foreign program), the fork the
// program would have replaced plays in its place, by the `inPlace` body: so
// run() must be called while this process holds no other thread.
class WorkerPool {
public:
    using ResultHandler = std::function<void(std::size_t index, const LabAttempt::Result&)>;
    // Names an attempt in an error message.
    using Describer = std::function<std::string(std::size_t index)>;

    // A worker's part played in the forked process; its exit status.
    using Body = std::function<int()>;

    // `program`: the lab's executable; `arguments`: the worker's options;
    // `inPlace`: what `program arguments…` would do.
    WorkerPool(std::string program, std::vector<std::string> arguments, Body inPlace, int workers);

    // Plays the attempts numbered in `attempts`, in that order (each a number
    // the workers know); onResult is called for each as it comes, in whatever
    // order. False with error() set when a worker could not be started,
    // answered nonsense, or the stop flag was raised.
    bool run(const std::vector<std::size_t>& attempts, const ResultHandler& onResult,
             const Describer& describe);
    [[nodiscard]] const std::string& error() const { return m_error; }

    // Once *flag is not 0 (a signal handler sets it), run() stops its
    // workers, waits for them and returns false with stopped() true.
    void setStopFlag(const volatile std::sig_atomic_t* flag) { m_stop = flag; }
    [[nodiscard]] bool stopped() const { return m_stopped; }
    // Told about each worker that died and what becomes of its attempt.
    void setNotice(std::function<void(const std::string&)> notice) { m_notice = std::move(notice); }

private:
    // One worker process, as the run sees it.
    struct Worker {
        pid_t pid = -1;
        int toWorker = -1;
        int fromWorker = -1;
        std::string pending; // answer text not yet ended by a newline
        std::deque<std::size_t> inFlight;
    };

    // The steps of run().
    void fail(const std::string& message);
    [[nodiscard]] bool stopAsked() const;
    static bool send(Worker& w, std::size_t index);
    void feed(Worker& w);
    void feedAll();
    bool spawn(const std::vector<int>& inherited, Worker& w, std::string& error);
    void start(Worker& w);
    void died(Worker& w);
    bool awaitAnswers();
    void takeAnswers(Worker& w);
    void endWorkers();

    std::string m_program;
    std::vector<std::string> m_arguments;
    Body m_inPlace;
    int m_workers;
    std::string m_error;
    const volatile std::sig_atomic_t* m_stop = nullptr;
    bool m_stopped = false;
    std::function<void(const std::string&)> m_notice;

    // What one run() works on.
    const ResultHandler* m_onResult = nullptr;
    const Describer* m_describe = nullptr;
    std::size_t m_total = 0;
    std::vector<Worker> m_pool;
    // Attempts not yet handed out: first those taken back from a dead worker.
    std::deque<std::size_t> m_queue;
    std::map<std::size_t, int> m_deaths;
    std::size_t m_done = 0;
    bool m_ok = true;
};
