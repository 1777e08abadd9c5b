#pragma once

#include <filesystem>
#include <functional>
#include <string>

// Files that are replaced together: the new ones are written aside, in a
// folder beside the directory (".NAME.lab-new"), and that folder then takes
// the directory's place in one step — renameat2's RENAME_EXCHANGE swaps the
// two — so that a reader, or a run killed at any moment, finds the old set or
// the new one, never some of each. What else the directory held (other
// files, parts of runs) is moved back into it afterwards, and the old set
// goes. Where the file system cannot swap (some network file systems), the
// directory is a mount point or its parent takes no new folder, each file is
// renamed into place in turn: each one whole, the set not at once, which a
// line on standard error says.
class OutputSet {
public:
    // Writes into the given (empty) folder; false with `error` set.
    using Writer = std::function<bool(const std::string& folder, std::string& error)>;

    // `dir` must exist. False with `error` set; the old set is then kept.
    static bool replace(const std::string& dir, const Writer& write, std::string& error);
    // One file of a set, for the writers: false with `error` set.
    static bool writeFile(const std::filesystem::path& path, const std::string& text,
                          std::string& error);
};
