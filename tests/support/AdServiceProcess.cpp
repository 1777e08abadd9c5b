/*
 * Runs the ad service as a child with its standard output on a pipe and reads the port from the
 * first line it prints. The constructor waits for that line, so port and url only parse stored
 * text.
 */
#include "tests/support/AdServiceProcess.hpp"

#include <cstdlib>

namespace testsupport {

namespace {

constexpr const char* kListening = "listening on 127.0.0.1:";

std::vector<std::string> commandLine(const std::string& program,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ChildProcess::Options serviceOptions(const std::vector<std::string>& environment,
                                     const std::string& errFile) {
    ChildProcess::Options options;
    options.pipeFd = 1;
    options.stderrFile = errFile;
    options.environment = environment;
    // Lets the service shut itself down, unlike the default SIGKILL. The destructor then waits for
    // its end without a limit.
    options.stopSignal = SIGTERM;
    return options;
}

} // namespace

AdServiceProcess::AdServiceProcess(const std::string& program, const std::vector<std::string>& args,
                                   const std::vector<std::string>& environment,
                                   const std::string& errFile)
    : m_process(commandLine(program, args), serviceOptions(environment, errFile)) {
    // Waits up to a minute, the default of readLine. Without a line the text stays empty and port
    // gives -1.
    if (m_process.started() && m_process.readLine(m_firstLine) != ChildProcess::Read::Line)
        m_firstLine.clear();
}

int AdServiceProcess::port() const {
    if (m_firstLine.rfind(kListening, 0) != 0)
        return -1;
    // Text without digits gives 0 here, which url treats as not listening.
    return std::atoi(m_firstLine.c_str() + std::string(kListening).size());
}

std::string AdServiceProcess::url() const {
    const int listening = port();
    return listening > 0 ? "http://127.0.0.1:" + std::to_string(listening) : std::string();
}

} // namespace testsupport
