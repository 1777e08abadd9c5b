#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/runner/RunnerOptions.hpp"
#include "desktop/runner/Script.hpp"
#include "engine/KeyValueFile.hpp"

// A recorded session: a script of the runner's own language, headed by
// comment lines "#@ NAME VALUE" that carry what else makes the run what it
// was: the program's version, the settings that change what the game does
// (seed, epoch, frame size, languages, first scene, stage, built-in player,
// network delay) and the saved progress the run started from. To the script
// reader the header is comments, so `--script` plays the body alone.
//
// A recording is outside input: the header may only name the settings
// above, each checked as the command line checks it, so that no file can
// make a replay write anywhere, read settings or reach a service.
class Recording {
public:
    // The first header line of every recording, and its format's number.
    static constexpr const char* kFormatLine = "#@ tellumbo-recording 1";

    using Result = struct RecordingParseResult;

    // The header of a run with `options` (their settings as the run uses
    // them: seed and epoch already fixed) and `store`, the rows of the saved
    // progress it starts from; ends with a newline.
    [[nodiscard]] static std::string headerText(const RunnerOptions& options,
                                                const std::vector<engine::KeyValueFile::Row>& store,
                                                bool withService);
    static Result parseText(const std::string& text);

    // The recorded settings as runner options ("--seed", "5", …).
    [[nodiscard]] const std::vector<std::string>& arguments() const { return m_arguments; }
    [[nodiscard]] const std::string& version() const { return m_version; }
    [[nodiscard]] const std::vector<engine::KeyValueFile::Row>& store() const { return m_store; }
    // The recorded run talked to the maker's service, which a replay never does.
    [[nodiscard]] bool usedService() const { return m_service; }
    [[nodiscard]] const Script& script() const { return *m_script; }

private:
    std::vector<std::string> m_arguments;
    std::string m_version;
    std::vector<engine::KeyValueFile::Row> m_store;
    bool m_service = false;
    std::optional<Script> m_script;
};

struct RecordingParseResult {
    std::optional<Recording> recording;
    std::string error; // "recording line N: …", set when recording is empty
    // For standard error: what was left out (a newer program's settings).
    std::vector<std::string> notices;
};
