#include <gtest/gtest.h>

#include <sys/stat.h>

#include <iostream>
#include <map>
#include <string>

#include "desktop/lab/LabWorker.hpp"
#include "desktop/lab/WorkerPool.hpp"
#include "tests/support/TempDir.hpp"

namespace {

// What a worker does, told nothing: each attempt number read answers with a
// score of ten times the number.
int answerTenfold() {
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t index = std::stoul(line);
        LabAttempt::Result result;
        result.outcome = "clear";
        result.score = static_cast<int>(index) * 10;
        std::cout << LabWorker::formatResult(index, result) << std::flush;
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
        7, [&](std::size_t index, const LabAttempt::Result& r) { scores[index] = r.score; },
        [](std::size_t index) { return "attempt " + std::to_string(index); });
    ASSERT_TRUE(played) << pool.error();
    ASSERT_EQ(scores.size(), 7u);
    for (const auto& [index, score] : scores)
        EXPECT_EQ(score, static_cast<int>(index) * 10) << "attempt " << index;
}

} // namespace
