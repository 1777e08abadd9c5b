#include "desktop/lab/WorkerPool.hpp"

#include <fcntl.h>
#include <poll.h>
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

struct Worker {
    pid_t pid = -1;
    int toWorker = -1;
    int fromWorker = -1;
    std::string pending; // answer text not yet ended by a newline
    std::deque<std::size_t> inFlight;
};

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool send(Worker& w, std::size_t index) {
    const std::string line = std::to_string(index) + "\n";
    if (::write(w.toWorker, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return false;
    w.inFlight.push_back(index);
    return true;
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

// A worker with its standard input and output on two new pipes.
bool spawn(const std::string& program, const std::vector<std::string>& arguments,
           const WorkerPool::Body& inPlace, const std::vector<int>& inherited, Worker& w,
           std::string& error) {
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
    std::vector<std::string> args = arguments;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Buffered output would be written twice, once by the copy.
    std::fflush(nullptr);
    w.pid = ::fork();
    if (w.pid == 0)
        becomeWorker(program.c_str(), argv.data(), in, out, inherited, inPlace);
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

} // namespace

WorkerPool::WorkerPool(std::string program, std::vector<std::string> arguments, Body inPlace,
                       int workers)
    : m_program(std::move(program)), m_arguments(std::move(arguments)),
      m_inPlace(std::move(inPlace)), m_workers(workers) {}

bool WorkerPool::run(const std::vector<std::size_t>& attempts, const ResultHandler& onResult,
                     const Describer& describe) {
    // A worker that dies leaves a pipe without reader: that is a death to
    // handle, not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    const std::size_t total = attempts.size();
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(1, m_workers)), std::max<std::size_t>(total, 1));
    std::vector<Worker> workers(count);
    // Attempts not yet handed out: first those taken back from a dead worker.
    std::deque<std::size_t> queue(attempts.begin(), attempts.end());
    std::map<std::size_t, int> deaths;
    std::size_t done = 0;
    bool ok = true;
    m_stopped = false;
    auto fail = [&](const std::string& message) {
        if (ok)
            m_error = message;
        ok = false;
    };
    auto stopAsked = [&] { return m_stop && *m_stop != 0; };
    auto feed = [&](Worker& w) {
        while (w.toWorker >= 0 && w.inFlight.size() < kInFlight && !queue.empty()) {
            if (!send(w, queue.front())) {
                // It is dying; its end is handled when its answers end.
                closeFd(w.toWorker);
                return;
            }
            queue.pop_front();
        }
        // No more to come: the worker ends once it has answered. Should one
        // die and give some back, its replacement takes them.
        if (queue.empty())
            closeFd(w.toWorker);
    };
    auto start = [&](Worker& w) {
        // Each child closes the pipes of the others, so that a dead worker's
        // input ends and another's answers end only when it does.
        std::vector<int> inherited;
        for (const Worker& other : workers)
            for (const int fd : {other.toWorker, other.fromWorker})
                if (fd >= 0)
                    inherited.push_back(fd);
        w = Worker{};
        std::string error;
        if (!spawn(m_program, m_arguments, m_inPlace, inherited, w, error)) {
            fail(error);
            return;
        }
        feed(w);
    };
    auto reap = [](Worker& w) {
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        w.pid = -1;
        return status;
    };
    // A worker's answers ended: the attempt it was playing is played again,
    // once; the one it held waiting goes back to the queue.
    auto died = [&](Worker& w) {
        closeFd(w.toWorker);
        closeFd(w.fromWorker);
        const int status = reap(w);
        if (w.inFlight.empty()) {
            // Its answers are all in: nothing of the run is lost.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && m_notice)
                m_notice("a worker ended with " + exitText(status) + " after its last attempt");
            return;
        }
        const std::size_t playing = w.inFlight.front();
        w.inFlight.pop_front();
        for (auto k = w.inFlight.rbegin(); k != w.inFlight.rend(); ++k)
            queue.push_front(*k);
        w.inFlight.clear();
        if (++deaths[playing] < 2) {
            queue.push_front(playing);
            if (m_notice)
                m_notice("a worker ended with " + exitText(status) + " during " +
                         describe(playing) + "; it is played again");
        } else {
            LabAttempt::Result crashed;
            crashed.outcome = LabAttempt::kCrashed;
            if (m_notice)
                m_notice("a worker ended with " + exitText(status) + " during " +
                         describe(playing) + " again; the attempt is counted as crashed");
            onResult(playing, crashed);
            ++done;
        }
        if (!queue.empty() && !stopAsked())
            start(w);
    };
    for (Worker& w : workers) {
        start(w);
        if (!ok)
            break;
    }
    while (ok && done < total) {
        if (stopAsked()) {
            m_stopped = true;
            fail("stopped");
            break;
        }
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        for (Worker& w : workers)
            if (w.fromWorker >= 0) {
                fds.push_back({w.fromWorker, POLLIN, 0});
                owners.push_back(&w);
            }
        if (fds.empty()) {
            fail("the workers ended with attempts unplayed");
            break;
        }
        // Woken by a signal, or a few times a second to look at the flag.
        if (::poll(fds.data(), fds.size(), 250) < 0) {
            if (errno == EINTR)
                continue;
            fail(std::string("poll: ") + std::strerror(errno));
            break;
        }
        for (std::size_t k = 0; k < fds.size() && ok; ++k) {
            if (fds[k].revents == 0)
                continue;
            Worker& w = *owners[k];
            char buffer[4096];
            const ssize_t n = ::read(w.fromWorker, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                died(w);
                // Those waiting for more now may get what it gave back.
                for (Worker& other : workers)
                    if (other.pid > 0)
                        feed(other);
                continue;
            }
            w.pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; ok && (end = w.pending.find('\n')) != std::string::npos;) {
                const std::string line = w.pending.substr(0, end);
                w.pending.erase(0, end + 1);
                const auto answer = LabWorker::parseResult(line);
                if (!answer || w.inFlight.empty() || answer->index != w.inFlight.front()) {
                    fail("a worker answered '" + line.substr(0, 80) + "'");
                    break;
                }
                w.inFlight.pop_front();
                onResult(answer->index, answer->result);
                ++done;
                feed(w);
            }
        }
    }
    if (!ok)
        m_stopped = m_stopped || stopAsked();
    for (Worker& w : workers) {
        closeFd(w.toWorker);
        if (!ok && w.pid > 0)
            ::kill(w.pid, SIGTERM);
    }
    for (Worker& w : workers) {
        closeFd(w.fromWorker);
        if (w.pid <= 0)
            continue;
        const int status = reap(w);
        if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && m_notice)
            m_notice("a worker ended with " + exitText(status) + " after its last attempt");
    }
    return ok;
}
