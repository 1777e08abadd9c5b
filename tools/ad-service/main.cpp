// ad-service: the stand-in login service on 127.0.0.1.
//
//   ad-service --port N --reply reply.json --images DIR --credential-env NAME
//
// The expected credential ("user:password") is read from the environment
// variable NAME, never from the command line, where other users could see it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/ad-service/AdService.hpp"

namespace {

int usage(const char* message) {
    std::fprintf(stderr,
                 "ad-service: %s\n"
                 "usage: ad-service --port N --reply FILE --images DIR --credential-env NAME\n"
                 "  --port N            port on 127.0.0.1 (0: any free port)\n"
                 "  --reply FILE        the JSON object answered to a login; ${SERVICE} in it\n"
                 "                      stands for http://127.0.0.1:PORT\n"
                 "  --images DIR        folder of the images the reply names (by file name)\n"
                 "  --credential-env N  environment variable holding the expected user:password\n",
                 message);
    return 2;
}

bool parsePort(const std::string& text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 65535) {
        return false;
    }
    port = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int port = -1;
    std::string replyFile;
    std::string imagesDir;
    std::string credentialEnv;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return usage(("missing value for " + option).c_str());
        }
        const std::string value = argv[++i];
        if (option == "--port") {
            if (!parsePort(value, port)) {
                return usage("--port takes 0 … 65535");
            }
        } else if (option == "--reply") {
            replyFile = value;
        } else if (option == "--images") {
            imagesDir = value;
        } else if (option == "--credential-env") {
            credentialEnv = value;
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    if (port < 0 || replyFile.empty() || imagesDir.empty() || credentialEnv.empty()) {
        return usage("--port, --reply, --images and --credential-env are required");
    }
    const char* credential = std::getenv(credentialEnv.c_str());
    if (credential == nullptr || *credential == '\0') {
        return usage(("environment variable " + credentialEnv + " is not set").c_str());
    }

    // Blocked before the server's threads start, so only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    adservice::AdService service(credential, imagesDir);
    if (!service.loadReplyFile(replyFile)) {
        return usage(("--reply " + replyFile + " is not a readable JSON object").c_str());
    }
    const int bound = service.start(port);
    if (bound < 0) {
        std::fprintf(stderr, "ad-service: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", bound);
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
