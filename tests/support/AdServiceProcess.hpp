#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProcess.hpp"

namespace testsupport {

// The reference ad service (tools/ad-service) as a child process: started
// with `args`, its first line of standard output read, which names the port
// once it listens; stopped with SIGTERM when the object goes.
class AdServiceProcess {
public:
    // `environment` as ChildProcess takes it (the credential's variable);
    // standard error goes to `errFile`, or nowhere.
    AdServiceProcess(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {},
                     const std::string& errFile = "");

    // Without its newline; empty when it said nothing.
    [[nodiscard]] const std::string& firstLine() const { return m_firstLine; }
    // -1 unless it listens.
    [[nodiscard]] int port() const;
    // "http://127.0.0.1:PORT"; empty unless it listens.
    [[nodiscard]] std::string url() const;
    // Waits for it to end by itself.
    int exitStatus() { return m_process.wait(); }

private:
    ChildProcess m_process;
    std::string m_firstLine;
};

} // namespace testsupport
