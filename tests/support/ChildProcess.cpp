/*
 * Starts a program with its streams in files and, if asked, one descriptor on a pipe, and follows
 * it until it is reaped. The pid and the raw wait status are the shared state: only reap calls
 * waitpid and stores the status, and wait, waitFor and the destructor go through it. Once a status
 * is stored no signal is sent, because the system may give the pid to another process. Bytes from
 * the pipe gather in m_pending, from which readLine hands out lines.
 */
#include "tests/support/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace testsupport {

namespace {

// The parent's environment with the changes applied.
std::vector<std::string> childEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        // The old entry goes in both cases, so a variable is never listed twice and the last
        // change to a name wins. Matching on the name with its equals sign keeps PATH from
        // removing PATHEXT.
        std::erase_if(env,
                      [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }
    return env;
}

// The result points into the strings, so texts must outlive it unchanged. The closing null marks
// the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

void openStream(posix_spawn_file_actions_t& actions, int fd, const std::string& file, bool write) {
    const char* path = file.empty() ? "/dev/null" : file.c_str();
    const int flags = write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    posix_spawn_file_actions_addopen(&actions, fd, path, flags, 0600);
}

// Exit code 3 gives 3, and a child killed by signal 9 gives 128 + 9 = 137.
int statusOf(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Options options)
    : m_stopSignal(options.stopSignal) {
    int fds[2] = {-1, -1};
    // Close-on-exec keeps both original ends out of the child, which gets only the copy made by
    // the dup2 action below.
    if (options.pipeFd >= 0 && ::pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for " << argv.front();
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    openStream(actions, 0, options.stdinFile, false);
    if (options.pipeFd != 1)
        openStream(actions, 1, options.stdoutFile, true);
    openStream(actions, 2, options.stderrFile, true);
    // Added after the opens, so a pipe on descriptor 2 replaces the file opened there.
    if (options.pipeFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fds[1], options.pipeFd);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = childEnvironment(options.environment);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);
    const int error =
        posix_spawn(&m_pid, argv.front().c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << argv.front() << ": " << std::strerror(error);
        // The pid is unspecified after a failed spawn, and started relies on it being positive
        // only for a real child.
        m_pid = -1;
    }
    // While the parent held the writing end, the pipe would never report its end to readLine.
    if (fds[1] >= 0)
        ::close(fds[1]);
    m_pipe = fds[0];
}

ChildProcess::~ChildProcess() {
    // A child that was already waited for is left alone; any other is signalled and reaped so that
    // no zombie remains.
    if (m_pid > 0 && !m_rawStatus) {
        ::kill(m_pid, m_stopSignal);
        reap(true);
    }
    if (m_pipe >= 0)
        ::close(m_pipe);
}

ChildProcess::Outcome ChildProcess::run(const std::vector<std::string>& argv,
                                        const std::string& input,
                                        const std::filesystem::path& scratchDir,
                                        const std::vector<std::string>& environment) {
    const std::filesystem::path in = scratchDir / "stdin", out = scratchDir / "stdout",
                                err = scratchDir / "stderr";
    // The temporary stream closes at the end of this statement, so the input is fully written
    // before the child opens it. Using files also means that the child cannot block on a full pipe
    // while the parent waits.
    std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
    Options options;
    options.stdinFile = in.string();
    options.stdoutFile = out.string();
    options.stderrFile = err.string();
    options.environment = environment;
    ChildProcess child(argv, options);
    Outcome outcome;
    outcome.status = child.started() ? child.wait() : -1;
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    return outcome;
}

std::string ChildProcess::readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ChildProcess::Read ChildProcess::readLine(std::string& line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered lines come first, so they are returned even after the pipe has closed or the
        // time has run out.
        if (const auto end = m_pending.find('\n'); end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return Read::Line;
        }
        if (m_pipe < 0)
            return Read::End;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{m_pipe, POLLIN, 0};
        // Clamped to 0 because poll takes a negative timeout as waiting forever. At 0 it still
        // picks up data that is already there.
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (polled < 0 && errno == EINTR)
            continue;
        // A partial line stays in m_pending for the next call, and the caller's string is left as
        // it was.
        if (polled <= 0)
            return Read::TimedOut;
        char buffer[4096];
        const ssize_t n = ::read(m_pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(m_pipe);
            m_pipe = -1;
            if (m_pending.empty())
                return Read::End;
            // Text without a final newline counts as a last line: "a\nb" gives a, then b, then
            // End.
            line = std::exchange(m_pending, {});
            return Read::Line;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

void ChildProcess::signal(int number) const {
    if (m_pid > 0 && !m_rawStatus)
        ::kill(m_pid, number);
}

std::optional<int> ChildProcess::reap(bool block) {
    if (m_rawStatus)
        return statusOf(*m_rawStatus);
    if (m_pid <= 0)
        return -1;
    int raw = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(m_pid, &raw, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // Happens only with WNOHANG, when the child is still running.
    if (done == 0)
        return std::nullopt;
    if (done < 0) {
        m_pid = -1; // not ours to wait for: nothing more to learn
        return -1;
    }
    m_rawStatus = raw;
    return statusOf(raw);
}

int ChildProcess::wait() {
    // A blocking reap always yields a value, so the result can be dereferenced.
    return *reap(true);
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Checked before the deadline, so even a timeout of 0 looks once. The wait can overrun by
        // about one 20 ms sleep.
        if (auto status = reap(false))
            return status;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Reads the raw status, which tells a kill by signal 9 from a plain exit with 137. It is false
// until wait or waitFor has seen the end.
bool ChildProcess::endedBy(int number) const {
    return m_rawStatus && WIFSIGNALED(*m_rawStatus) && WTERMSIG(*m_rawStatus) == number;
}

} // namespace testsupport
