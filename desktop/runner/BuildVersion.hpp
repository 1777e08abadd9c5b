#pragma once

// The program's version as the build found it: git's description of the
// checkout (the nearest tag, commits since and the commit, "-dirty" with
// uncommitted changes), or "unknown" when built outside a git checkout. The
// definition is generated at build time (desktop/runner/BuildVersion.cmake).
class BuildVersion {
public:
    [[nodiscard]] static const char* text();
};
