/*
 * Turns the attempts of a lab run into figures per stage and bot, and then per bot. The
 * constructor does all of this once: it sorts the attempts, builds one cell for each pair of stage
 * and bot, and sums up the finished cells for the totals, so the order of these steps matters. The
 * static helpers hold the statistics and need no object. cell() finds its entry by position and so
 * depends on the order in which the cells were added.
 */
#include "desktop/lab/LabStats.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <tuple>

namespace {

// The normal quantile of 97.5 %: a two-sided 95 % interval.
constexpr double kZ = 1.959963984540054;

// A name that is not in the list gives bots.size().
std::size_t botIndex(const std::vector<std::string>& bots, const std::string& bot) {
    return static_cast<std::size_t>(std::find(bots.begin(), bots.end(), bot) - bots.begin());
}

} // namespace

std::pair<double, double> LabStats::wilson(int successes, int trials) {
    assert(trials > 0);
    const double n = trials;
    const double p = successes / n;
    const double z2 = kZ * kZ;
    // For 8 of 10 the denominator is 1.384, the centre 0.717 and half 0.227, so the interval is
    // about 0.490 to 0.943.
    const double denominator = 1 + z2 / n;
    const double centre = (p + z2 / (2 * n)) / denominator;
    const double half = kZ * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator;
    // Rounding may put a bound just outside 0 to 1, for example with no successes, where centre
    // and half are equal in theory.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

LabStats::Quartiles LabStats::quartiles(std::vector<int> values) {
    assert(!values.empty());
    std::sort(values.begin(), values.end());
    auto at = [&](double p) {
        // For 10, 20, 30, 40 and p = 0.25, h is 0.75, which gives 10 + 0.75 × 10 = 17.5.
        const double h = (static_cast<double>(values.size()) - 1) * p;
        const auto lo = static_cast<std::size_t>(std::floor(h));
        // The cap keeps hi in range when lo is the last index, as with a single value.
        const std::size_t hi = std::min(lo + 1, values.size() - 1);
        return values[lo] + (h - static_cast<double>(lo)) * (values[hi] - values[lo]);
    };
    double sum = 0;
    for (const int v : values)
        sum += v;
    return {sum / static_cast<double>(values.size()), at(0.25), at(0.5), at(0.75)};
}

LabStats::LabStats(std::vector<int> stages, std::vector<std::string> bots,
                   std::vector<Attempt> attempts)
    : m_stages(std::move(stages)), m_bots(std::move(bots)), m_attempts(std::move(attempts)) {
    std::sort(m_attempts.begin(), m_attempts.end(), [this](const Attempt& a, const Attempt& b) {
        if (a.plan.stage != b.plan.stage)
            return a.plan.stage < b.plan.stage;
        if (a.plan.bot != b.plan.bot)
            return botIndex(m_bots, a.plan.bot) < botIndex(m_bots, b.plan.bot);
        return a.plan.seed < b.plan.seed;
    });
    // A pair without attempts still gets a cell, because cell() computes positions from a full
    // grid.
    for (const int stage : m_stages)
        for (const std::string& bot : m_bots) {
            Cell c;
            c.stage = stage;
            c.bot = bot;
            std::vector<int> timeLeft;
            long reshuffles = 0, panelsLeft = 0;
            for (const Attempt& a : m_attempts) {
                if (a.plan.stage != stage || a.plan.bot != bot)
                    continue;
                const LabAttempt::Result& r = a.result;
                ++c.attempts;
                reshuffles += r.reshuffles;
                c.stars[static_cast<std::size_t>(std::clamp(r.stars, 0, 3))] += 1;
                if (r.outcome == "clear") {
                    ++c.clears;
                    timeLeft.push_back(r.timeLeft);
                } else if (r.outcome == "timeup") {
                    ++c.timeUps;
                    panelsLeft += r.dirtyLeft;
                } else {
                    ++c.unfinished;
                }
            }
            if (c.attempts > 0) {
                c.clearRate = static_cast<double>(c.clears) / c.attempts;
                std::tie(c.low, c.high) = wilson(c.clears, c.attempts);
                c.reshufflesPerAttempt = static_cast<double>(reshuffles) / c.attempts;
            }
            if (!timeLeft.empty())
                c.timeLeft = quartiles(timeLeft);
            if (c.timeUps > 0)
                c.panelsLeftOnTimeUps = static_cast<double>(panelsLeft) / c.timeUps;
            m_cells.push_back(std::move(c));
        }
    for (const std::string& bot : m_bots) {
        BotTotal t;
        t.bot = bot;
        bool first = true;
        for (const Cell& c : m_cells) {
            // A cell without attempts has a rate of 0 and would otherwise pass for the weakest
            // stage.
            if (c.bot != bot || c.attempts == 0)
                continue;
            t.attempts += c.attempts;
            t.clears += c.clears;
            t.stagesBelowHalf += c.clearRate < 0.5 ? 1 : 0;
            // The strict comparison keeps the earlier stage on a tie.
            if (first || c.clearRate < t.weakestRate) {
                t.weakestStage = c.stage;
                t.weakestRate = c.clearRate;
                first = false;
            }
        }
        t.clearRate = t.attempts > 0 ? static_cast<double>(t.clears) / t.attempts : 0;
        m_totals.push_back(t);
    }
}

const LabStats::Cell& LabStats::cell(int stage, const std::string& bot) const {
    const auto s = static_cast<std::size_t>(std::find(m_stages.begin(), m_stages.end(), stage) -
                                            m_stages.begin());
    // With 2 bots, the second bot of the third stage is at 2 × 2 + 1 = 5.
    return m_cells.at(s * m_bots.size() + botIndex(m_bots, bot));
}
