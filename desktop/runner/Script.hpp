#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Geometry.hpp"

// Scripted input for the runner: one command a line, "<frame> <command> …".
// Compound commands (tap, swipe) are expanded into their down/move/up steps
// at parse time, so the runner only ever applies primitive steps.
class Script {
public:
    enum class Op { Down, Move, Up, Cancel, Back, Background, Foreground, Dump, Screenshot, Quit };

    struct Step {
        std::uint64_t frame = 0;
        Op op = Op::Dump;
        int finger = 0;
        engine::Vec2 point;
        std::string file; // screenshot
        int line = 0;     // source line, for messages
    };

    using Result = struct ScriptParseResult;

    static Result parse(std::istream& in);
    static Result parseText(const std::string& text);
    // The step as one line of the script (without its newline) that parses
    // back to exactly this step: coordinates with all the digits a float
    // needs. Screenshot steps have none (their file is not the step's to
    // give), and neither has a step of an op out of range.
    [[nodiscard]] static std::optional<std::string> lineOf(const Step& step);

    // Steps ordered by frame; steps of one frame keep file order.
    [[nodiscard]] const std::vector<Step>& steps() const { return m_steps; }
    // The frame of the last command written (not of expanded steps); none for
    // an empty script.
    [[nodiscard]] std::optional<std::uint64_t> lastCommandFrame() const { return m_lastCommand; }

private:
    std::vector<Step> m_steps;
    std::optional<std::uint64_t> m_lastCommand;
};

struct ScriptParseResult {
    std::optional<Script> script;
    std::string error; // "script line N: …"
};
