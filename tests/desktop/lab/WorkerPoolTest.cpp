#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <map>
#include <string>

#include "desktop/lab/LabWorker.hpp"
#include "desktop/lab/WorkerPool.hpp"
#include "tests/support/TempDir.hpp"

namespace {

// A worker's answer to attempt `index`: a score of ten times the number.
void answerTenTimes(std::size_t index) {
    LabAttempt::Result result;
    result.outcome = "clear";
    result.score = static_cast<int>(index) * 10;
    std::cout << LabWorker::formatResult(index, result) << std::flush;
}

// What a worker does, told nothing: each attempt number read is answered.
int answerTenfold() {
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t index = std::stoul(line);
        answerTenTimes(index);
    }
    return 0;
}

// Under qemu-user without binfmt_misc, execve of the lab's own (foreign)
// program fails with ENOEXEC, as it does here for a file that is no program:
// the forks play the attempts instead of ending at once.
TEST(WorkerPoolTest, AProgramTheKernelCannotStartIsPlayedInTheFork) {
    const testsupport::TempDir dir;
    dir.write("not-a-program", "this is text, not a program the kernel can start\n");
    const std::string program = dir.file("not-a-program");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);

    WorkerPool pool(program, {"--worker"}, answerTenfold, 3);
    std::map<std::size_t, int> scores;
    const bool played = pool.run(
        {0, 1, 2, 3, 4, 5, 6},
        [&](std::size_t index, const LabAttempt::Result& r) { scores[index] = r.score; },
        [](std::size_t index) { return "attempt " + std::to_string(index); });
    ASSERT_TRUE(played) << pool.error();
    ASSERT_EQ(scores.size(), 7u);
    for (const auto& [index, score] : scores)
        EXPECT_EQ(score, static_cast<int>(index) * 10) << "attempt " << index;
}

// A worker that answers as answerTenfold, but dies by SIGKILL in the middle
// of attempt 5: the first time only (a marker file remembers), or every time.
class WorkerPoolDeathTest : public testing::TestWithParam<bool> {};

TEST_P(WorkerPoolDeathTest, ADeadWorkerIsReplacedAndATwiceDeadAttemptCrashed) {
    const bool everyTime = GetParam();
    const testsupport::TempDir dir;
    dir.write("not-a-program", "text\n");
    ASSERT_EQ(::chmod(dir.file("not-a-program").c_str(), 0755), 0);
    const std::string marker = dir.file("died-once");
    auto body = [&] {
        for (std::string line; std::getline(std::cin, line);) {
            const std::size_t index = std::stoul(line);
            if (index == 5 && (everyTime || ::access(marker.c_str(), F_OK) != 0)) {
                dir.write("died-once", "");
                ::raise(SIGKILL);
            }
            answerTenTimes(index);
        }
        return 0;
    };
    WorkerPool pool(dir.file("not-a-program"), {"--worker"}, body, 2);
    std::vector<std::string> notices;
    pool.setNotice([&](const std::string& text) { notices.push_back(text); });
    std::map<std::size_t, LabAttempt::Result> results;
    const bool played = pool.run(
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
        [&](std::size_t index, const LabAttempt::Result& r) {
            EXPECT_TRUE(results.emplace(index, r).second) << "attempt " << index << " twice";
        },
        [](std::size_t index) { return "attempt " + std::to_string(index); });
    ASSERT_TRUE(played) << pool.error();
    ASSERT_EQ(results.size(), 10u);
    for (const auto& [index, r] : results) {
        if (index == 5 && everyTime) {
            EXPECT_EQ(r.outcome, "crashed");
            EXPECT_EQ(r.score, 0);
        } else {
            EXPECT_EQ(r.outcome, "clear") << "attempt " << index;
            EXPECT_EQ(r.score, static_cast<int>(index) * 10) << "attempt " << index;
        }
    }
    ASSERT_EQ(notices.size(), everyTime ? 2u : 1u);
    EXPECT_NE(notices[0].find("signal Killed during attempt 5; it is played again"),
              std::string::npos)
        << notices[0];
    if (everyTime) {
        EXPECT_NE(notices[1].find("during attempt 5 again; the attempt is counted as crashed"),
                  std::string::npos)
            << notices[1];
    }
}

// Every worker reads its first attempt, stops reading (its input has no
// reader left) and answers: the next attempt the lab hands it goes into a
// pipe nobody reads. The lab neither dies of that write nor ignores the
// signal for the rest of the process, and every attempt is still played.
TEST(WorkerPoolTest, AWorkerThatStopsReadingDoesNotEndTheLab) {
    const testsupport::TempDir dir;
    dir.write("not-a-program", "text\n");
    ASSERT_EQ(::chmod(dir.file("not-a-program").c_str(), 0755), 0);
    auto body = [] {
        char buffer[64] = {};
        if (::read(STDIN_FILENO, buffer, sizeof buffer - 1) <= 0)
            return 1;
        ::close(STDIN_FILENO);
        answerTenTimes(std::stoul(buffer));
        return 0;
    };
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &before), 0);
    WorkerPool pool(dir.file("not-a-program"), {"--worker"}, body, 1);
    pool.setNotice([](const std::string&) {});
    std::map<std::size_t, int> scores;
    const bool played = pool.run(
        {0, 1, 2, 3},
        [&](std::size_t index, const LabAttempt::Result& r) { scores[index] = r.score; },
        [](std::size_t index) { return "attempt " + std::to_string(index); });
    ASSERT_TRUE(played) << pool.error();
    EXPECT_EQ(scores, (std::map<std::size_t, int>{{0, 0}, {1, 10}, {2, 20}, {3, 30}}));
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the lab's own writes may still end it";
}

INSTANTIATE_TEST_SUITE_P(OnceOrEveryTime, WorkerPoolDeathTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "EveryTime" : "Once"; });

} // namespace
