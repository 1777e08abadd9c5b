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

bool WorkerPool::run(std::size_t total, const ResultHandler& onResult, const Describer& describe) {
    // A worker that dies leaves a pipe without reader: that is an error to
    // report, not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    const std::size_t count = std::min<std::size_t>(
        static_cast<std::size_t>(std::max(1, m_workers)), std::max<std::size_t>(total, 1));
    std::vector<Worker> workers(count);
    std::size_t next = 0;
    std::size_t done = 0;
    bool ok = true;
    auto fail = [&](const std::string& message) {
        if (ok)
            m_error = message;
        ok = false;
    };
    auto feed = [&](Worker& w) {
        while (ok && w.inFlight.size() < kInFlight && next < total) {
            if (!send(w, next++))
                fail("a worker stopped taking attempts");
        }
        if (next >= total)
            closeFd(w.toWorker);
    };
    std::vector<int> inherited;
    for (Worker& w : workers) {
        std::string error;
        if (!spawn(m_program, m_arguments, m_inPlace, inherited, w, error)) {
            fail(error);
            break;
        }
        feed(w);
        for (const int fd : {w.toWorker, w.fromWorker})
            if (fd >= 0)
                inherited.push_back(fd);
    }
    while (ok && done < total) {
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
        if (::poll(fds.data(), fds.size(), -1) < 0) {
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
                closeFd(w.fromWorker);
                if (!w.inFlight.empty())
                    fail("a worker ended during " + describe(w.inFlight.front()));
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
    for (Worker& w : workers) {
        closeFd(w.toWorker);
        if (!ok && w.pid > 0)
            ::kill(w.pid, SIGTERM);
    }
    for (Worker& w : workers) {
        closeFd(w.fromWorker);
        if (w.pid <= 0)
            continue;
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            fail("a worker ended with " + exitText(status));
    }
    return ok;
}
