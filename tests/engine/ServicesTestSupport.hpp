#pragma once

// Small helpers shared by the engine service tests: a scratch directory that
// removes itself, and capture of the log and the trace.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Log.hpp"
#include "engine/Trace.hpp"
#include "tests/TempDir.hpp"

namespace servicestest {

using TempDir = testsupport::TempDir;

// Collects log lines while alive, restoring the previous sink afterwards.
class CapturedLog {
public:
    CapturedLog() {
        m_old = engine::Log::setSink([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~CapturedLog() { engine::Log::setSink(m_old); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    [[nodiscard]] const std::vector<std::string>& lines() const { return m_lines; }
    [[nodiscard]] std::size_t countContaining(const std::string& part) const {
        std::size_t count = 0;
        for (const std::string& line : m_lines) {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    void clear() { m_lines.clear(); }

private:
    engine::Log::Sink m_old;
    std::vector<std::string> m_lines;
};

// Collects trace lines while alive; the trace is off again afterwards.
class CapturedTrace {
public:
    CapturedTrace() {
        engine::Trace::setFrame(0);
        engine::Trace::setSink([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~CapturedTrace() { engine::Trace::setSink({}); }
    CapturedTrace(const CapturedTrace&) = delete;
    CapturedTrace& operator=(const CapturedTrace&) = delete;

    [[nodiscard]] const std::vector<std::string>& lines() const { return m_lines; }
    // Lines of one event kind, in order.
    [[nodiscard]] std::vector<std::string> eventLines(const std::string& event) const {
        std::vector<std::string> result;
        const std::string marker = "\"event\":\"" + event + "\"";
        for (const std::string& line : m_lines) {
            if (line.find(marker) != std::string::npos) {
                result.push_back(line);
            }
        }
        return result;
    }
    void clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

} // namespace servicestest
