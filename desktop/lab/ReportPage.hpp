#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The lab report as one page that works from a file: its script, its style
// and the figures (LabReport::json without the attempts) are all inline, and
// it loads nothing. The script draws the chart of clear rate and time left
// per stage for each bot (an SVG, the star thresholds marked), the totals,
// and a table of the stages with each layout drawn small, sortable by any
// column (a click on its heading, or "#sort=KEY" / "#sort=-KEY" in the
// address). When it has drawn everything it sets data-status="ok" on the
// body; a script error is written into the page (#errors) and sets
// data-status="error", so that a browser test can tell.
class ReportPage {
public:
    [[nodiscard]] static std::string html(const nlohmann::ordered_json& report);
};
