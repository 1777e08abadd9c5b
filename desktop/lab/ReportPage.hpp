#pragma once

#include <string>

#include <nlohmann/json.hpp>

// The lab report as one page that works from a file: its script, its style
// and the figures (LabReport::json without the attempts) are all inline, and
// it loads nothing. The script draws, per bot, the difficulty curve (clear
// rate with its interval, the stages markedly harder or easier than their
// neighbours, time left on the clears as boxes, the star thresholds), the
// totals, and a table of the stages for one bot at a time: each layout with
// how often each panel was left dirty at time-up, the figures, and the
// runner command that plays a failing attempt. The table sorts by any
// column (a click on its heading, or "#sort=KEY" / "#sort=-KEY" in the
// address; "#bot=NAME" picks the bot). When it has drawn everything it sets
// data-status="ok" on the body; a script error is written into the page
// (#errors) and sets data-status="error", so that a browser test can tell.
class ReportPage {
public:
    [[nodiscard]] static std::string html(const nlohmann::ordered_json& report);

    // What the lab's pages share: the document up to and into its style
    // sheet (the viewport set for a phone), and what ends the data's script
    // element and begins the page's script with its error handler.
    [[nodiscard]] static std::string head(const std::string& title);
    [[nodiscard]] static const char* scriptStart();
    // What ends a page whose script opened with `(function () {` and drew it.
    [[nodiscard]] static const char* scriptEnd();
    // `data` as text to put inside a script element.
    [[nodiscard]] static std::string scriptSafe(const nlohmann::ordered_json& data);
};
