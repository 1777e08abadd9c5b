#pragma once

#include <string>
#include <vector>

// `tellumbo-lab compare A B [--out DIR] [--quiet]`: two reports side by side,
// per stage and bot both played the change in clear rate with its interval,
// written as a page and a CSV.
class LabCompare {
public:
    // args: what follows "compare"; the exit status.
    static int run(const std::vector<std::string>& args);
};
