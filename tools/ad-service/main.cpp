// ad-service: the stand-in login service on 127.0.0.1.
//
//   ad-service --port N --reply reply.json --images DIR --credential-env NAME
//   ad-service --help
//
// The expected credential ("user:password") is read from the environment
// variable NAME, never from the command line, where other users could see it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/ad-service/AdService.hpp"

namespace {

constexpr const char* kUsage =
    "usage: ad-service --port N --reply FILE --images DIR --credential-env NAME\n"
    "  --port N            port on 127.0.0.1 (0: any free port); one already in use\n"
    "                      is refused\n"
    "  --reply FILE        the JSON object answered to a login; ${SERVICE} in it\n"
    "                      stands for http://127.0.0.1:PORT\n"
    "  --images DIR        folder of the images the reply names (by file name)\n"
    "  --credential-env N  environment variable holding the expected user:password\n"
    "Prints \"listening on 127.0.0.1:PORT\" once it serves; SIGINT or SIGTERM stops it.\n"
    "Exit status: 0 when stopped, 2 for bad options or a port it cannot have, 1 else.\n";

// Returns the exit status for bad options, so that main can report and leave in one statement.
int usage(const std::string& message) {
    std::fprintf(stderr, "ad-service: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// Why 127.0.0.1:port cannot be bound, asked again of the system with the
// service's own socket options: the HTTP library keeps the reason to itself.
std::string bindFailure(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) {
        return std::strerror(errno);
    }
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Stays the answer when this second attempt succeeds, for instance because the port was freed
    // in the meantime.
    std::string reason = "the port could not be bound";
    if (bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is read before close(), which may overwrite it.
        reason = errno == EADDRINUSE ? "the port is already in use" : std::strerror(errno);
    }
    close(sock);
    return reason;
}

bool parsePort(const std::string& text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "80x" leaves end at 'x' and is
    // refused. Empty text would leave end at the terminator and pass as 0, hence its own test. A
    // number too large for long comes back as LONG_MAX or LONG_MIN and fails the range test. On
    // failure port keeps its value.
    if (text.empty() || *end != '\0' || value < 0 || value > 65535) {
        return false;
    }
    port = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Marks the option as not given, since 0 is a valid port.
    int port = -1;
    std::string replyFile;
    std::string imagesDir;
    std::string credentialEnv;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option != "--port" && option != "--reply" && option != "--images" &&
            option != "--credential-env") {
            return usage("unknown option " + option);
        }
        if (i + 1 >= argc) {
            return usage(option + " needs a value");
        }
        const std::string value = argv[++i];
        // Catches a forgotten value: in "--port --reply r.json" the second option would otherwise
        // be swallowed as the port. Values that begin with "--" are therefore not accepted for any
        // option.
        if (value.rfind("--", 0) == 0) {
            return usage(option + " needs a value, not the option " + value);
        }
        if (option == "--port") {
            if (!parsePort(value, port)) {
                return usage("--port takes 0 … 65535");
            }
        } else if (option == "--reply") {
            replyFile = value;
        } else if (option == "--images") {
            imagesDir = value;
        } else {
            credentialEnv = value;
        }
    }
    if (port < 0 || replyFile.empty() || imagesDir.empty() || credentialEnv.empty()) {
        return usage("--port, --reply, --images and --credential-env are required");
    }
    const char* credential = std::getenv(credentialEnv.c_str());
    if (credential == nullptr || *credential == '\0') {
        return usage("environment variable " + credentialEnv + " is not set");
    }

    // Blocked before the server's threads start, so only sigwait sees them.
    sigset_t signals;
    // Threads inherit the signal mask of the thread that creates them, so the mask has to be in
    // place before start(). Left unblocked, either signal would end the process by default without
    // reaching stop().
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    adservice::AdService service(credential, imagesDir);
    // Loaded before the port opens, so even the first login gets this reply and not the default
    // "{}".
    if (!service.loadReplyFile(replyFile)) {
        return usage("--reply " + replyFile + " is not a readable JSON object");
    }
    const int bound = service.start(port);
    if (bound < 0) {
        // With port 0 the system picks the port, so there is no particular one to ask bindFailure
        // about, and the status is 1 instead of 2.
        if (port == 0) {
            std::fprintf(stderr, "ad-service: cannot listen on any port of 127.0.0.1\n");
            return 1;
        }
        std::fprintf(stderr, "ad-service: cannot listen on 127.0.0.1:%d: %s\n", port,
                     bindFailure(port).c_str());
        return 2;
    }
    std::printf("listening on 127.0.0.1:%d\n", bound);
    // Output to a pipe or file is buffered in full, so without the flush a waiting script would
    // not see the line while the service runs. With --port 0 this line is also where it learns the
    // port.
    std::fflush(stdout);

    int received = 0;
    // The main thread sleeps here while the server's threads work. A signal that arrived since the
    // blocking is still pending and ends the wait at once.
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
