#include "desktop/lab/WorkerPool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "desktop/lab/LabWorker.hpp"

namespace {

// Attempts a worker holds at once: one playing, one waiting.
constexpr std::size_t kInFlight = 2;

// Storing -1 makes a second close do nothing, which matters because feed and the final cleanup may
// both close the same pipe.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A worker that died leaves its pipe without a reader, and a write there
// raises SIGPIPE: a death to handle, not one for the lab to die of. The
// signal is held back on this thread for the write alone, and one the write
// raised is taken off before it is let through again; the rest of the
// process keeps the usual disposition.
bool writeToWorker(int fd, const std::string& text) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = ::write(fd, text.data(), text.size());
    const int cause = errno;
    if (written < 0 && cause == EPIPE && !pendingBefore) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = cause;
    return written == static_cast<ssize_t>(text.size());
}

// Waits for the worker's end and forgets its process.
int reap(pid_t& pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return status;
}

std::string exitText(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// dup2 onto itself would leave close-on-exec set.
bool moveTo(int fd, int target) {
    if (fd == target)
        return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) >= 0;
}

// In the child: its ends of the pipes on standard input and output, none of
// the other workers' pipes (a copy of a writing end would keep that worker's
// input from ending), then the program afresh.
[[noreturn]] void becomeWorker(const char* program, char* const* argv, int in[2], int out[2],
                               const std::vector<int>& inherited, const WorkerPool::Body& inPlace) {
    if (!moveTo(in[0], STDIN_FILENO) || !moveTo(out[1], STDOUT_FILENO))
        ::_exit(127);
    for (const int fd : inherited)
        if (fd > STDERR_FILENO)
            ::close(fd);
    for (const int fd : {in[0], in[1], out[0], out[1]})
        if (fd > STDERR_FILENO)
            ::close(fd);
    ::execv(program, argv);
    // The kernel would not start the program: under a user-mode emulator
    // (qemu-user without binfmt_misc) its execve hands the foreign program to
    // the host. This copy, which holds no threads and nothing of the run yet,
    // plays in its place, with the options the program would have parsed.
    std::exit(inPlace());
}

} // namespace

WorkerPool::WorkerPool(std::string program, std::vector<std::string> arguments, Body inPlace,
                       int workers)
    : m_program(std::move(program)), m_arguments(std::move(arguments)),
      m_inPlace(std::move(inPlace)), m_workers(workers) {}

bool WorkerPool::run(const std::vector<std::size_t>& attempts, const ResultHandler& onResult,
                     const Describer& describe) {
    m_onResult = &onResult;
    m_describe = &describe;
    m_total = attempts.size();
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(1, m_workers)), std::max<std::size_t>(m_total, 1));
    m_pool.assign(count, Worker{});
    m_queue.assign(attempts.begin(), attempts.end());
    m_deaths.clear();
    m_done = 0;
    m_ok = true;
    m_stopped = false;
    for (Worker& w : m_pool) {
        start(w);
        if (!m_ok)
            break;
    }
    while (m_ok && m_done < m_total && awaitAnswers()) {
    }
    if (!m_ok)
        m_stopped = m_stopped || stopAsked();
    endWorkers();
    m_pool.clear();
    m_onResult = nullptr;
    m_describe = nullptr;
    return m_ok;
}

void WorkerPool::fail(const std::string& message) {
    if (m_ok)
        m_error = message;
    m_ok = false;
}

bool WorkerPool::stopAsked() const {
    return m_stop && *m_stop != 0;
}

bool WorkerPool::send(Worker& w, std::size_t index) {
    if (!writeToWorker(w.toWorker, std::to_string(index) + "\n"))
        return false;
    w.inFlight.push_back(index);
    return true;
}

void WorkerPool::feed(Worker& w) {
    while (w.toWorker >= 0 && w.inFlight.size() < kInFlight && !m_queue.empty()) {
        if (!send(w, m_queue.front())) {
            // It is dying; its end is handled when its answers end.
            closeFd(w.toWorker);
            return;
        }
        m_queue.pop_front();
    }
    // No more to come: the worker ends once it has answered. Should one
    // die and give some back, its replacement takes them.
    if (m_queue.empty())
        closeFd(w.toWorker);
}

void WorkerPool::feedAll() {
    for (Worker& w : m_pool)
        if (w.pid > 0)
            feed(w);
}

// A worker with its standard input and output on two new pipes.
bool WorkerPool::spawn(const std::vector<int>& inherited, Worker& w, std::string& error) {
    const std::string& program = m_program;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    std::vector<std::string> args = m_arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Buffered output would be written twice, once by the copy.
    std::fflush(nullptr);
    w.pid = ::fork();
    if (w.pid == 0)
        becomeWorker(program.c_str(), argv.data(), in, out, inherited, m_inPlace);
    const int failed = w.pid < 0 ? errno : 0;
    ::close(in[0]);
    ::close(out[1]);
    if (failed != 0) {
        error = "cannot start a worker (" + program + "): " + std::strerror(failed);
        ::close(in[1]);
        ::close(out[0]);
        w.pid = -1;
        return false;
    }
    w.toWorker = in[1];
    w.fromWorker = out[0];
    return true;
}

void WorkerPool::start(Worker& w) {
    // Each child closes the pipes of the others, so that a dead worker's
    // input ends and another's answers end only when it does.
    std::vector<int> inherited;
    for (const Worker& other : m_pool)
        for (const int fd : {other.toWorker, other.fromWorker})
            if (fd >= 0)
                inherited.push_back(fd);
    w = Worker{};
    std::string error;
    if (!spawn(inherited, w, error)) {
        fail(error);
        return;
    }
    feed(w);
}

// A worker's answers ended: the attempt it was playing is played again,
// once; the one it held waiting goes back to the queue.
void WorkerPool::died(Worker& w) {
    closeFd(w.toWorker);
    closeFd(w.fromWorker);
    const int status = reap(w.pid);
    if (w.inFlight.empty()) {
        // Its answers are all in: nothing of the run is lost.
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && m_notice)
            m_notice("a worker ended with " + exitText(status) + " after its last attempt");
        return;
    }
    const std::size_t playing = w.inFlight.front();
    w.inFlight.pop_front();
    for (auto k = w.inFlight.rbegin(); k != w.inFlight.rend(); ++k)
        m_queue.push_front(*k);
    w.inFlight.clear();
    if (++m_deaths[playing] < 2) {
        m_queue.push_front(playing);
        if (m_notice)
            m_notice("a worker ended with " + exitText(status) + " during " +
                     (*m_describe)(playing) + "; it is played again");
    } else {
        LabAttempt::Result crashed;
        crashed.outcome = LabAttempt::kCrashed;
        if (m_notice)
            m_notice("a worker ended with " + exitText(status) + " during " +
                     (*m_describe)(playing) + " again; the attempt is counted as crashed");
        (*m_onResult)(playing, crashed);
        ++m_done;
    }
    if (!m_queue.empty() && !stopAsked())
        start(w);
}

// One wait for answers, and what came; false when the run cannot go on.
bool WorkerPool::awaitAnswers() {
    if (stopAsked()) {
        m_stopped = true;
        fail("stopped");
        return false;
    }
    std::vector<pollfd> fds;
    std::vector<Worker*> owners;
    for (Worker& w : m_pool)
        if (w.fromWorker >= 0) {
            fds.push_back({w.fromWorker, POLLIN, 0});
            owners.push_back(&w);
        }
    if (fds.empty()) {
        fail("the workers ended with attempts unplayed");
        return false;
    }
    // Woken by a signal, or a few times a second to look at the flag.
    if (::poll(fds.data(), fds.size(), 250) < 0) {
        if (errno == EINTR)
            return true;
        fail(std::string("poll: ") + std::strerror(errno));
        return false;
    }
    for (std::size_t k = 0; k < fds.size() && m_ok; ++k)
        if (fds[k].revents != 0)
            takeAnswers(*owners[k]);
    return true;
}

void WorkerPool::takeAnswers(Worker& w) {
    char buffer[4096];
    const ssize_t n = ::read(w.fromWorker, buffer, sizeof buffer);
    if (n <= 0) {
        if (n < 0 && errno == EINTR)
            return;
        died(w);
        // Those waiting for more now may get what it gave back.
        feedAll();
        return;
    }
    w.pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; m_ok && (end = w.pending.find('\n')) != std::string::npos;) {
        const std::string line = w.pending.substr(0, end);
        w.pending.erase(0, end + 1);
        const auto answer = LabWorker::parseResult(line);
        if (!answer || w.inFlight.empty() || answer->index != w.inFlight.front()) {
            fail("a worker answered '" + line.substr(0, 80) + "'");
            return;
        }
        w.inFlight.pop_front();
        (*m_onResult)(answer->index, answer->result);
        ++m_done;
        feed(w);
    }
}

void WorkerPool::endWorkers() {
    for (Worker& w : m_pool) {
        closeFd(w.toWorker);
        if (!m_ok && w.pid > 0)
            ::kill(w.pid, SIGTERM);
    }
    for (Worker& w : m_pool) {
        closeFd(w.fromWorker);
        if (w.pid <= 0)
            continue;
        const int status = reap(w.pid);
        if (m_ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && m_notice)
            m_notice("a worker ended with " + exitText(status) + " after its last attempt");
    }
}
