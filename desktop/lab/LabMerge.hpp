#pragma once

#include <set>
#include <string>
#include <vector>

#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LabStats.hpp"

// `tellumbo-lab merge PART… --out DIR`: the parts of a run's shards joined
// into the four files the whole run writes, byte for byte. Parts of other
// runs, a shard missing or given twice, and a part that is damaged or not
// finished are refused, naming the file.
class LabMerge {
public:
    // The exit status: 0 done, 2 refused parts, 1 the report not written.
    static int run(const LabOptions& options);

    // The report of a run's attempts (all of them) into `options.outDir`, as
    // a set; the totals on standard error unless quiet. The exit status.
    static int writeReport(const LabOptions& options, std::vector<LabStats::Attempt> attempts,
                           const std::set<int>& replaced);
};
