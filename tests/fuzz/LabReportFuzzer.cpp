// A lab report given to `tellumbo-lab compare`: whatever it reads is a whole
// report that compares with itself to no change, or a message.
#include <cstddef>
#include <cstdint>

#include "desktop/lab/ComparePage.hpp"
#include "desktop/lab/LabComparison.hpp"
#include "desktop/lab/LabReportReader.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

// Checks a parsed report's stages and figures first, then passes the same report as both sides of
// a LabComparison, where every row must show no difference. The comparison is finally written out
// as CSV and, through its JSON, as a page, and neither may be empty.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const LabReportReader::Result result = LabReportReader::parse(fuzzsupport::textOf(data, size));
    if (!result.report) {
        if (result.error.empty())
            fuzzsupport::broken("a refused report without a message");
        return 0;
    }
    const LabReportReader::Report& report = *result.report;
    if (report.bots.empty() || report.stages.empty())
        fuzzsupport::broken("a report without bots or stages");
    int last = 0;
    for (const LabReportReader::Stage& stage : report.stages) {
        // Stage numbers must rise strictly within 1 to 80: last starts at 0, so a first stage of 0
        // fails, and so does 3 after 3.
        if (stage.stage <= last || stage.stage > 80)
            fuzzsupport::broken("stages out of order, twice or out of range");
        last = stage.stage;
        if (stage.layout.size() != 8 || stage.cells.size() != report.bots.size())
            fuzzsupport::broken("a stage without its layout or its bots' figures");
        for (const LabReportReader::Cell& c : stage.cells)
            if (c.clears < 0 || c.clears > c.finished || c.finished > c.attempts)
                fuzzsupport::broken("more clears than results, or results than attempts");
    }
    const LabComparison same(report, report);
    // One row for each stage and bot: 3 stages with 2 bots must give 6.
    if (same.rows().size() != report.stages.size() * report.bots.size() || !same.leftOut().empty())
        fuzzsupport::broken("a report does not share everything with itself");
    // A row may have no change value; that counts as no difference.
    for (const LabComparison::Row& row : same.rows())
        if (row.marked() || row.layoutChanged || (row.change && *row.change != 0))
            fuzzsupport::broken("a report differs from itself");
    if (same.csv().empty() || ComparePage::html(same.json("a", "b")).empty())
        fuzzsupport::broken("nothing written");
    return 0;
}
