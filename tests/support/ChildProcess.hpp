#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A program the test starts as a child process: by path and arguments, with
// its standard streams in files (or /dev/null), optionally one descriptor of
// its own writing into a pipe the test reads, and the environment changed as
// asked. One still running when the object goes is stopped and reaped.
class ChildProcess {
public:
    struct Options {
        // Files for the standard streams; empty is /dev/null.
        std::string stdinFile;
        std::string stdoutFile;
        std::string stderrFile;
        // The child's descriptor that writes into the pipe read by readLine:
        // 1 for its standard output, 3 for one of its own; -1 for no pipe.
        int pipeFd = -1;
        // "NAME=value" sets a variable for the child, "NAME" alone removes one.
        std::vector<std::string> environment;
        // What stops a child that still runs when the object goes.
        int stopSignal = SIGKILL;
    };
    // A run to its end: exit status (128 + the signal for one killed), and
    // what it wrote on its standard output and error.
    struct Outcome {
        int status = -1;
        std::string out;
        std::string err;
    };
    enum class Read { Line, End, TimedOut };

    // `argv[0]` is the program's path.
    ChildProcess(const std::vector<std::string>& argv, Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `argv` with `input` on its standard input and waits for its end;
    // the streams go through the files stdin, stdout and stderr of
    // `scratchDir`, which are left there.
    [[nodiscard]] static Outcome run(const std::vector<std::string>& argv, const std::string& input,
                                     const std::filesystem::path& scratchDir,
                                     const std::vector<std::string>& environment = {});
    [[nodiscard]] static std::string readFile(const std::filesystem::path& path);

    [[nodiscard]] bool started() const { return m_pid > 0; }
    [[nodiscard]] pid_t pid() const { return m_pid; }
    // The next line from the pipe, without its newline, waiting at most
    // `timeout` for it; End once the pipe has closed.
    Read readLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::minutes(1));
    void signal(int number) const;
    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int wait();
    // The same, but nothing while it still runs after `timeout`.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    // After the end: whether `number` ended it.
    [[nodiscard]] bool endedBy(int number) const;

private:
    std::optional<int> reap(bool block);

    pid_t m_pid = -1;
    int m_pipe = -1;
    int m_stopSignal = SIGKILL;
    std::optional<int> m_rawStatus;
    std::string m_pending;
};

} // namespace testsupport
