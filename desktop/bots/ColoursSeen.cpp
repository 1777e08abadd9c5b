/*
 * Gathers colours into flags that last between calls, then writes the model's five colour slots
 * from them.
 */
#include "desktop/bots/ColoursSeen.hpp"

#include <cstddef>
#include <vector>

#include "desktop/bots/BoardModel.hpp"

void ColoursSeen::lookAt(BoardModel& model) {
    for (int i = 0; i < BoardModel::kSize; ++i)
        for (int j = 0; j < BoardModel::kSize; ++j) {
            const BoardModel::Cell& cell = model.at(i, j);
            // The upper bound also keeps out kUnknown (7), which has no flag.
            if (cell.kind == 0 && cell.colour >= 0 && cell.colour < static_cast<int>(m_seen.size()))
                m_seen[static_cast<std::size_t>(cell.colour)] = true;
        }
    std::vector<int> seen;
    for (std::size_t c = 0; c < m_seen.size(); ++c)
        if (m_seen[c])
            seen.push_back(static_cast<int>(c));
    if (seen.empty())
        return;
    std::array<int, 5> colours{};
    // With only 1 and 4 seen, the slots become 1, 4, 1, 4, 1.
    for (std::size_t k = 0; k < colours.size(); ++k)
        colours[k] = seen[k % seen.size()];
    model.setColours(colours);
}
