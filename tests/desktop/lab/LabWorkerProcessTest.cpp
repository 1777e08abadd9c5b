// A worker whose lab is gone: its answer cannot be written, and it ends with
// a failure of its own, its scratch directory removed, rather than killed by
// the broken pipe.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempDir.hpp"

namespace {

TEST(LabWorkerProcessTest, AWorkerWhoseLabIsGoneFailsAndLeavesNoScratch) {
    const testsupport::TempDir scratch;
    int input[2];
    int answers[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(answers), 0);
    ::close(answers[0]); // nobody reads the answers any more
    ASSERT_EQ(::write(input[1], "0\n", 2), 2);
    ::close(input[1]);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A lab's own disposition is not the worker's: start from the default.
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(answers[1], STDOUT_FILENO);
        ::execl(TELLUMBO_LAB_BINARY, TELLUMBO_LAB_BINARY, "--worker", "--runs", "1", "--seed", "1",
                "--stages", "1", "--bot", "classic", "--scratch", scratch.path().c_str(), nullptr);
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(answers[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

} // namespace
