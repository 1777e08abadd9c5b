// A part of a lab run, as merge and --resume read it from other machines:
// whatever it reads is the run's own attempts, each once and in its shard,
// and reads back the same when written again.
#include <cstddef>
#include <cstdint>
#include <set>

#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LabPart.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

// Parses the input, checks each entry against the options rebuilt from the part's header, and
// meanwhile gathers the lines those entries would be written as. The gathered text is then parsed
// too, and the two readings are compared with each other, not with the input's bytes. Without a
// header there are no options to check against, so that case ends early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::textOf(data, size);
    const LabPart::Contents c = LabPart::parse(text);
    if (c.goodBytes > text.size())
        fuzzsupport::broken("more read than given");
    if (!c.header) {
        // rfind from position 0 can match only at the very start, so the message has to begin with
        // its line.
        if (c.error.rfind("line ", 0) != 0)
            fuzzsupport::broken("a refused part without its line");
        if (!c.entries.empty() || c.complete)
            fuzzsupport::broken("attempts without a run");
        return 0;
    }
    const LabOptions run = c.header->options();
    const std::size_t total = run.attemptCount();
    std::set<std::size_t> seen;
    std::string again = LabPart::headerLine(*c.header);
    for (const LabPart::Entry& e : c.entries) {
        // The bound comes first, so shardOf is asked only about an index below total; insert
        // reports false for an index already seen.
        if (e.index >= total || !seen.insert(e.index).second ||
            LabOptions::shardOf(e.index, total, c.header->shardCount) != c.header->shardIndex)
            fuzzsupport::broken("an attempt out of the run, out of the shard or twice");
        if (!(e.plan == run.attemptAt(e.index)))
            fuzzsupport::broken("an attempt whose plan is not the run's");
        again += LabPart::entryLine(e);
    }
    if (c.complete) {
        if (c.entries.size() !=
            LabOptions::shardSize(total, c.header->shardIndex, c.header->shardCount))
            fuzzsupport::broken("a complete part without all its attempts");
        again += LabPart::endLine(c.entries.size());
    }
    const LabPart::Contents back = LabPart::parse(again);
    // Equal entry counts matter to the loop below, which indexes both lists with the same k.
    if (!back.error.empty() || !back.header || !back.header->sameRun(*c.header) ||
        back.entries.size() != c.entries.size() || back.complete != c.complete)
        fuzzsupport::broken("what was read does not read back the same");
    for (std::size_t k = 0; k < c.entries.size(); ++k)
        if (!(back.entries[k].result == c.entries[k].result))
            fuzzsupport::broken("a result that does not read back the same");
    return 0;
}
