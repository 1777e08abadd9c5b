#pragma once

#include <string>

// What a crashing run leaves for whoever looks into it: on a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or an exception nobody caught,
// the last trace lines go into a file beside the log, the recording so far
// is closed with the frame it stopped in, and one line on standard error
// names both and the command that replays the run; then the signal takes its
// default course, so the exit status still tells which it was.
//
// The handler may run at any instruction, so it only calls what a signal
// handler may (open, write, close): everything it writes is prepared before
// (arm) or kept ready as the run goes (keepTraceLine, into a ring of fixed
// size). Process-wide, as signal handlers are.
class CrashReport {
public:
    // Installs the handlers, once per process.
    static void install();
    // This run's report: the file for the last trace lines (empty: none),
    // the recording's descriptor and path (-1 and empty: none).
    static void arm(const std::string& tracePath, int recordingFd,
                    const std::string& recordingPath);
    // After the run: a crash while tearing down reports nothing of it.
    static void disarm();
    // One trace line (without its newline), kept for the report: the last
    // 64 KiB of them are.
    static void keepTraceLine(const std::string& line);
};
