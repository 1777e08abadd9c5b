/*
 * Plays attempts by number inside one process and hands the results on as lines of text. run reads
 * an index, has the options turn it into a plan, plays it and writes the line from formatResult
 * before it reads the next; parseResult turns such a line back into an index and a result. The two
 * must keep the same fields in the same order, with only the last in hexadecimal. A bad input line
 * or a failed write ends the loop with status 1.
 */
#include "desktop/lab/LabWorker.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <locale>
#include <sstream>
#include <system_error>

#include "desktop/lab/LabOptions.hpp"
#include "engine/Log.hpp"

namespace {

// A scratch directory for the worker's data directories, in memory when the
// machine offers it; removed when the worker ends.
class ScratchDir {
public:
    ScratchDir() {
        const std::filesystem::path base = ::access("/dev/shm", W_OK) == 0
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        // mkdtemp writes the chosen name over the X's in place, hence a writable string. m_path is
        // set only on success, so an empty path means there is no directory.
        std::string pattern = (base / "tellumbo-lab-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~ScratchDir() {
        // The overload with an error code does not throw when a removal fails, which matters in a
        // destructor.
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same directory while the other owner still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text: if it accepts 25 of 40 bytes, the next call
        // sends the 15 that start at offset 25.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string LabWorker::formatResult(std::size_t index, const LabAttempt::Result& r) {
    std::ostringstream line;
    // Keeps the user's locale from grouping digits, so that 12345 is not written as 12,345 and
    // misread.
    line.imbue(std::locale::classic());
    line << index << ' ' << r.outcome << ' ' << r.score << ' ' << r.timeLeft << ' ' << r.stars
         << ' ' << r.frames << ' ' << r.moves << ' ' << r.reshuffles << ' ' << r.dirtyLeft << ' '
         << r.timeGemsUnused << ' ' << std::hex << r.dirtyCells << '\n';
    return line.str();
}

std::optional<LabWorker::Answer> LabWorker::parseResult(const std::string& line) {
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    Answer a;
    LabAttempt::Result& r = a.result;
    if (!(in >> a.index >> r.outcome >> r.score >> r.timeLeft >> r.stars >> r.frames >> r.moves >>
          r.reshuffles >> r.dirtyLeft >> r.timeGemsUnused >> std::hex >> r.dirtyCells))
        return std::nullopt;
    // One more word after the last field means that this is not a single whole answer, and the
    // line is refused.
    std::string rest;
    if (in >> rest)
        return std::nullopt;
    if (r.outcome != "clear" && r.outcome != "timeup" && r.outcome != "none")
        return std::nullopt;
    return a;
}

int LabWorker::run(const LabOptions& options) {
    // Answers go to the real standard output; whatever else writes there
    // lands on standard error.
    const int answers = ::dup(STDOUT_FILENO);
    // The duplicate has to be taken first, because dup2 closes the old standard output.
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("tellumbo-lab worker");
        return 1;
    }
    // The game's diagnostic lines would cost more than they tell here.
    engine::Log::setSink([](const std::string&) {});
    engine::Log::setDetailSink([](const std::string&) {});
    // Declared before the attempt and therefore destroyed after it, so the directory outlasts the
    // object that was given a path in it.
    const ScratchDir scratch;
    if (scratch.path().empty()) {
        std::cerr << "tellumbo-lab worker: no scratch directory\n";
        return 1;
    }
    LabAttempt attempt(scratch.path() + "/data");
    const std::size_t total = options.attemptCount();
    for (std::string line; std::getline(std::cin, line);) {
        char* end = nullptr;
        const unsigned long long index = std::strtoull(line.c_str(), &end, 10);
        // On an empty line strtoull stops at once and gives 0, so that case is tested apart. With
        // "12x" it stops at the x, and "-1" wraps round to a number that no count exceeds.
        if (line.empty() || *end != '\0' || index >= total) {
            std::cerr << "tellumbo-lab worker: not an attempt: '" << line << "'\n";
            return 1;
        }
        const LabAttempt::Result result = attempt.play(options.attemptAt(index));
        if (!writeAll(answers, formatResult(index, result)))
            return 1;
    }
    ::close(answers);
    return 0;
}
