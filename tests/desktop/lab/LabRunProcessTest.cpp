// The level lab beyond one run on one machine: shards merged into the files
// of the whole run, parts refused that do not make one, a worker killed, a
// run stopped by a signal and resumed, and attempts that never reach the
// service the environment names.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "tests/desktop/RunnerProcess.hpp"

namespace {

using runner_test::Outcome;
using runner_test::readFile;
namespace fs = std::filesystem;
using testsupport::ChildProcess;

const std::vector<std::string> kReportFiles = {"attempts.csv", "index.html", "report.json",
                                               "stages.csv"};

// Runs the real lab binary inside the test's own folder. Most tests bring about some disturbance
// and then compare the whole output folder with that of an undisturbed run, so they hold only as
// long as the lab's files depend on nothing but the run's arguments.
class LabRunProcessTest : public runner_test::RunnerProcessFixture {
protected:
    // Returns once the lab has ended. Use startLab where the test has to act while it runs.
    Outcome lab(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> argv{TELLUMBO_LAB_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess::run(argv, "", m_dir, env);
    }
    // A lab that runs on while the test looks at it; its scratch goes into
    // the test's own folder.
    std::unique_ptr<ChildProcess> startLab(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TELLUMBO_LAB_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess::Options options;
        // Standard error goes to a file so that the test can read it after the process has ended.
        options.stderrFile = (m_dir / "lab.err").string();
        options.environment = {"TMPDIR=" + scratch().string()};
        return std::make_unique<ChildProcess>(argv, options);
    }
    // Creates the folder on each call, which does no harm if it exists. The emptiness checks need
    // it to be there, as fs::is_empty throws on a missing path.
    fs::path scratch() {
        fs::create_directories(m_dir / "scratch");
        return m_dir / "scratch";
    }
    // Everything a directory holds, by name (hidden files too).
    static std::map<std::string, std::string> files(const fs::path& dir) {
        // A directory is listed in no fixed order; the map sorts by name, so two folders compare
        // equal whenever names and contents agree. A subfolder gets a marker in place of contents
        // and so shows up as a difference.
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            found[entry.path().filename().string()] =
                entry.is_regular_file() ? readFile(entry.path()) : "(not a file)";
        return found;
    }
    // Waits until `path` holds at least `lines` lines (a journal being
    // written); false after a minute.
    static bool waitForLines(const fs::path& path, std::size_t lines) {
        // 6000 rounds of 10 ms are the minute.
        for (int k = 0; k < 6000; ++k) {
            const std::string text = readFile(path);
            // Counts line ends, so a last line still being written is not counted.
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Finds the workers through /proc, so this needs Linux. The result is a snapshot: take it
    // while the parent lives, because orphaned children get another parent.
    static std::vector<pid_t> childrenOf(pid_t parent) {
        std::vector<pid_t> found;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            // Only the folders named by a number are processes.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // "pid (comm) state ppid …": the name may hold spaces and parentheses.
            const std::string stat = readFile(entry.path() / "stat");
            const std::size_t close = stat.rfind(')');
            // A process may end between the listing and the read, leaving no usable text.
            if (close == std::string::npos)
                continue;
            // After the last parenthesis come the state and the parent: "41 (a b) S 7" leaves " S
            // 7".
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            pid_t ppid = 0;
            // State Z is a process that has ended but has not been waited for, so it is no running
            // worker.
            if (rest >> state >> ppid && ppid == parent && state != "Z")
                found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
        return found;
    }
    // One run's arguments: 128 attempts of quick stages, under a second on two
    // workers (and under half a minute with the sanitizers).
    const std::vector<std::string> m_run = {"--stages", "1-8", "--runs", "4", "--seed", "7"};
    // Options in `more` come after the common ones. The output is quiet, and two workers play.
    std::vector<std::string> runInto(const fs::path& out, std::vector<std::string> more = {}) {
        std::vector<std::string> args = m_run;
        args.insert(args.end(), {"--jobs", "2", "--out", out.string(), "--quiet"});
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Plays the undisturbed run on first use and keeps its files. GoogleTest makes a new fixture
    // for each test, so the result is shared within one test only. The check is EXPECT because
    // ASSERT can't be used in a function that returns a value.
    const std::map<std::string, std::string>& reference() {
        if (m_reference.empty()) {
            const Outcome l = lab(runInto(m_dir / "reference"));
            EXPECT_EQ(l.status, 0) << l.err;
            m_reference = files(m_dir / "reference");
        }
        return m_reference;
    }

    std::map<std::string, std::string> m_reference;
};

TEST_F(LabRunProcessTest, ShardsMergeIntoTheFilesOfTheWholeRun) {
    std::vector<std::string> parts;
    for (int k = 1; k <= 3; ++k) {
        // All shards write into one folder; the shard number in the file name keeps them apart.
        const Outcome l = lab(runInto(m_dir / "parts", {"--shard", std::to_string(k) + "/3"}));
        ASSERT_EQ(l.status, 0) << l.err;
        parts.push_back((m_dir / "parts" / ("part-" + std::to_string(k) + "-of-3.jsonl")).string());
    }
    EXPECT_EQ(files(m_dir / "parts").size(), 3u) << "a shard writes its part, nothing else";
    // The parts are given as 3, 1, 2, so the merge has to restore the order itself.
    std::vector<std::string> args = {
        "merge", parts[2], parts[0], parts[1], "--out", (m_dir / "merged").string(), "--quiet"};
    const Outcome m = lab(args);
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(files(m_dir / "merged"), reference());
}

// Names the files handed to the merge, in that order. The test plays each shard when it is first
// named, so a case needs no files prepared beforehand.
struct BadParts {
    const char* reason;
    std::vector<std::string> parts; // part-K-of-N.jsonl of the run, "OTHER:…" of another
    std::string damage;             // "cut", "edit", "unfinished" or "" for the first part
    std::string mentions;
};

void PrintTo(const BadParts& c, std::ostream* os) {
    *os << c.reason;
}

// The fixture is already a GoogleTest test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LabMergeRefusesProcessTest : public LabRunProcessTest,
                                   public testing::WithParamInterface<BadParts> {};

TEST_P(LabMergeRefusesProcessTest, WithStatusTwoNamingWhy) {
    const BadParts& c = GetParam();
    std::vector<std::string> paths;
    for (const std::string& name : c.parts) {
        // Searching backwards from position 0 can match only at the start, so this asks for the
        // prefix.
        const bool other = name.rfind("OTHER:", 0) == 0;
        const std::string file = other ? name.substr(6) : name;
        const fs::path dir = m_dir / (other ? "other" : "parts");
        const fs::path path = dir / file;
        // A part named twice in one case is played once and passed twice.
        if (!fs::exists(path)) {
            // "part-K-of-N.jsonl"
            const std::string shard = file.substr(5, file.find(".jsonl") - 5);
            // For "part-2-of-3.jsonl" the shard text is "2-of-3": up to the first dash stands 2,
            // after the last dash 3.
            const std::string k = shard.substr(0, shard.find('-'));
            const std::string n = shard.substr(shard.rfind('-') + 1);
            // The other run differs in its seed alone, 9 instead of 1, so the merge has to compare
            // more than stages and counts.
            const Outcome l =
                lab({"--stages", "1-2", "--runs", "2", "--seed", other ? "9" : "1", "--jobs", "1",
                     "--shard", k + "/" + n, "--out", dir.string(), "--quiet"});
            ASSERT_EQ(l.status, 0) << l.err;
        }
        paths.push_back(path.string());
    }
    if (!c.damage.empty()) {
        // Damage is done only after all parts are written, and to the first one. "cut" takes 30
        // bytes off the end, "edit" changes one plan from stage 1 to stage 2 and leaves the line
        // valid JSON, and "unfinished" drops the closing record from its last occurrence on.
        std::string text = readFile(paths[0]);
        const std::string plan = "\"plan\":{\"stage\":1,";
        if (c.damage == "cut")
            text.resize(text.size() - 30);
        else if (c.damage == "edit")
            text.replace(text.find(plan), plan.size(), "\"plan\":{\"stage\":2,");
        else if (c.damage == "unfinished")
            text.erase(text.rfind("{\"end\""));
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the merge reads it.
        std::ofstream(paths[0], std::ios::binary | std::ios::trunc) << text;
    }
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), paths.begin(), paths.end());
    args.insert(args.end(), {"--out", (m_dir / "merged").string()});
    const Outcome m = lab(args);
    EXPECT_EQ(m.status, 2) << m.err;
    EXPECT_NE(m.err.find(c.mentions), std::string::npos) << m.err;
    // A refused merge must not leave a report that looks complete.
    EXPECT_FALSE(fs::exists(m_dir / "merged" / "attempts.csv"));
}

// Each case has one fault only. The shard given twice comes with its counterpart, so nothing is
// missing, and the damaged parts are 1 of 1, so no other shard is needed.
INSTANTIATE_TEST_SUITE_P(
    Table, LabMergeRefusesProcessTest,
    testing::Values(
        BadParts{"a shard missing",
                 {"part-1-of-3.jsonl", "part-3-of-3.jsonl"},
                 "",
                 "shard 2 of 3 is missing"},
        BadParts{"a shard twice",
                 {"part-1-of-2.jsonl", "part-1-of-2.jsonl", "part-2-of-2.jsonl"},
                 "",
                 "shard 1 is given twice"},
        BadParts{"another run's part",
                 {"part-1-of-2.jsonl", "OTHER:part-2-of-2.jsonl"},
                 "",
                 "is a part of another run (--stages 1,2 --runs 2 --seed 9"},
        BadParts{"parts of other shard counts",
                 {"part-1-of-2.jsonl", "part-2-of-3.jsonl"},
                 "",
                 "is a part of another run"},
        BadParts{"a part cut off", {"part-1-of-1.jsonl"}, "cut", "part-1-of-1.jsonl: line "},
        BadParts{"an attempt not the run's", {"part-1-of-1.jsonl"}, "edit", "not the run's"},
        BadParts{"a part not finished", {"part-1-of-1.jsonl"}, "unfinished", "is not finished"}));

TEST_F(LabRunProcessTest, AKilledWorkerIsReplacedAndItsAttemptPlayedAgain) {
    const fs::path out = m_dir / "killed";
    auto run = startLab(runInto(out));
    // Sixteen lines show that attempts are being played, with most of the 128 still to come.
    ASSERT_TRUE(waitForLines(out / ".journal.jsonl", 16));
    const std::vector<pid_t> workers = childrenOf(run->pid());
    ASSERT_EQ(workers.size(), 2u);
    // SIGKILL can't be caught, so the worker has no chance to report or tidy up; the parent must
    // notice by itself.
    ASSERT_EQ(::kill(workers[0], SIGKILL), 0);
    EXPECT_EQ(run->wait(), 0) << readFile(m_dir / "lab.err");
    EXPECT_NE(readFile(m_dir / "lab.err").find("signal Killed during the attempt at stage "),
              std::string::npos)
        << readFile(m_dir / "lab.err");
    // The journal was in this folder too, so equality also shows that it was removed.
    EXPECT_EQ(files(out), reference());
    EXPECT_TRUE(fs::is_empty(scratch()));
}

// Stopped by each signal that stops a run: workers and scratch gone, a
// journal to go on with, and --resume makes the files of an undisturbed run.
TEST_F(LabRunProcessTest, AStoppedRunLeavesNoScratchAndResumesToTheSameFiles) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // A folder for each signal keeps one round's journal out of the next.
        const fs::path out = m_dir / ("stopped" + std::to_string(signal));
        auto run = startLab(runInto(out));
        ASSERT_TRUE(waitForLines(out / ".journal.jsonl", 16));
        // Taken before the signal: once the lab has ended, its workers can no longer be found by
        // their parent.
        const std::vector<pid_t> workers = childrenOf(run->pid());
        run->signal(signal);
        // The shell's convention for a death by signal: SIGINT is 2 and gives 130, SIGTERM is 15
        // and gives 143.
        EXPECT_EQ(run->wait(), 128 + signal);
        const std::string err = readFile(m_dir / "lab.err");
        EXPECT_NE(err.find("--resume " + out.string()), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty(scratch())) << "scratch left behind";
        // Signal 0 delivers nothing and only tests whether the process exists.
        for (const pid_t worker : workers)
            EXPECT_NE(::kill(worker, 0), 0) << "worker " << worker << " still runs";
        EXPECT_FALSE(fs::exists(out / "attempts.csv"));

        std::vector<std::string> args = m_run;
        // Three workers go on with what two began, so the files must not depend on the number of
        // workers. --resume names the folder in place of --out.
        args.insert(args.end(), {"--jobs", "3", "--resume", out.string(), "--quiet"});
        const Outcome resumed = lab(args);
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(files(out), reference()) << "and the journal is gone";
    }
}

TEST_F(LabRunProcessTest, ResumeRefusesAnotherRunOrNone) {
    // Nothing has created this folder, so there is no journal or part in it.
    const Outcome none = lab(runInto(m_dir / "empty", {"--resume", (m_dir / "empty").string()}));
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no run to go on with"), std::string::npos) << none.err;

    const fs::path out = m_dir / "shard";
    ASSERT_EQ(
        lab({"--stages", "1", "--runs", "1", "--shard", "1/2", "--out", out.string(), "--quiet"})
            .status,
        0);
    // Same stage and shard as the part in the folder; only --runs differs, 2 instead of 1.
    const Outcome other = lab(
        {"--stages", "1", "--runs", "2", "--shard", "1/2", "--resume", out.string(), "--quiet"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("holds the run --stages 1 --runs 1"), std::string::npos) << other.err;
}

// The service the environment names is a socket of the test's that accepts
// nothing: a connection would stay queued on it.
TEST_F(LabRunProcessTest, AttemptsNeverReachTheServiceTheEnvironmentNames) {
    // Closed on exec, so the lab does not inherit the test's socket.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero, so the system picks a free one; getsockname below tells which.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Once listening, the system completes connections by itself and queues them, so an attempt to
    // connect leaves a trace without any accept.
    ASSERT_EQ(::listen(listener, 64), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const std::vector<std::string> args = {"--stages", "1-3", "--runs",  "2",
                                           "--jobs",   "2",   "--quiet", "--out"};
    std::vector<std::string> withService = args, without = args;
    withService.push_back((m_dir / "service").string());
    without.push_back((m_dir / "none").string());
    const Outcome a = lab(withService, {"TELLUMBO_SERVICE_BASE_URL=" + url,
                                        "TELLUMBO_SERVICE_CREDENTIAL=maker:secret"});
    ASSERT_EQ(a.status, 0) << a.err;
    const Outcome b = lab(without, {"TELLUMBO_SERVICE_BASE_URL", "TELLUMBO_SERVICE_CREDENTIAL"});
    ASSERT_EQ(b.status, 0) << b.err;
    pollfd pending{listener, POLLIN, 0};
    // A listening socket is readable when a connection waits. Both labs have ended by now, so a
    // timeout of 0 is enough and nothing can arrive later.
    EXPECT_EQ(::poll(&pending, 1, 0), 0) << "an attempt connected to " << url;
    ::close(listener);
    // The environment must not change the results either. No seed is given, so both runs rest on
    // the same default.
    EXPECT_EQ(files(m_dir / "service"), files(m_dir / "none"));
}

} // namespace
