#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The comparison of two lab reports (LabComparison::json) as one page that
// works from a file and loads nothing: per bot a chart of the change in clear
// rate per stage with its interval, and a table of every stage and bot with
// the changes whose interval leaves out 0 marked. Like the report page it
// sets data-status="ok" on the body when drawn, "error" on a script error.
class ComparePage {
public:
    [[nodiscard]] static std::string html(const nlohmann::ordered_json& comparison);
};
