/*
 * Turns a list of played attempts into the figures of a report: one cell per stage and bot, and
 * one total per bot. The constructor does all the work: it sorts the attempts, sums them into
 * cells, compares the cells with their neighbours and adds them up per bot, each step reading what
 * earlier ones left. After that the object is only read. wilson, newcombe and quartiles depend on
 * nothing but their arguments and supply the statistics for those steps.
 */
#include "desktop/lab/LabStats.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <tuple>

namespace {

// The normal quantile of 97.5 %: a two-sided 95 % interval.
constexpr double kZ = 1.959963984540054;

// A bot that is not in the list gets bots.size(), one past the last position.
std::size_t botIndex(const std::vector<std::string>& bots, const std::string& bot) {
    return static_cast<std::size_t>(std::find(bots.begin(), bots.end(), bot) - bots.begin());
}

} // namespace

// The interval leans towards one half, so it keeps a width even where p(1 − p) is 0: 10 of 10
// gives about 0.722 to 1, not 1 to 1. The clamps take off what rounding may push past 0 or 1.
std::pair<double, double> LabStats::wilson(int successes, int trials) {
    assert(trials > 0);
    const double n = trials;
    const double p = successes / n;
    const double z2 = kZ * kZ;
    const double denominator = 1 + z2 / n;
    const double centre = (p + z2 / (2 * n)) / denominator;
    const double half = kZ * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator;
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::pair<double, double> LabStats::newcombe(int successesA, int trialsA, int successesB,
                                             int trialsB) {
    const double pA = static_cast<double>(successesA) / trialsA;
    const double pB = static_cast<double>(successesB) / trialsB;
    const auto [lowA, highA] = wilson(successesA, trialsA);
    const auto [lowB, highB] = wilson(successesB, trialsB);
    const double d = pB - pA;
    // The difference is least when B sits at its low end and A at its high end, so those two
    // distances go together; the opposite pair gives the upper side. With A at 10 of 10 and B at 0
    // of 10 the result is −1 to about −0.61.
    const double below = std::sqrt((pB - lowB) * (pB - lowB) + (highA - pA) * (highA - pA));
    const double above = std::sqrt((highB - pB) * (highB - pB) + (pA - lowA) * (pA - lowA));
    return {std::max(-1.0, d - below), std::min(1.0, d + above)};
}

const char* LabStats::versusName(Versus versus) {
    switch (versus) {
    case Versus::harder:
        return "harder";
    case Versus::easier:
        return "easier";
    case Versus::level:
        break;
    }
    return "";
}

LabStats::Quartiles LabStats::quartiles(std::vector<int> values) {
    assert(!values.empty());
    std::sort(values.begin(), values.end());
    auto at = [&](double p) {
        // The rank runs from 0 to size − 1 and may fall between two values: for 10, 20, 30, 40 and
        // p = 0.25, h is 0.75 and the result 17.5.
        const double h = (static_cast<double>(values.size()) - 1) * p;
        const auto lo = static_cast<std::size_t>(std::floor(h));
        // Keeps the upper neighbour inside the list when h is the last rank, as it is with a
        // single value.
        const std::size_t hi = std::min(lo + 1, values.size() - 1);
        return values[lo] + (h - static_cast<double>(lo)) * (values[hi] - values[lo]);
    };
    double sum = 0;
    for (const int v : values)
        sum += v;
    return {sum / static_cast<double>(values.size()),
            at(0.25),
            at(0.5),
            at(0.75),
            static_cast<double>(values.front()),
            static_cast<double>(values.back())};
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
    for (const int stage : m_stages)
        for (const std::string& bot : m_bots)
            m_cells.push_back(cellOf(stage, bot));
    // Needs all the cells in place, since a stage also looks at the ones after it.
    compareWithNeighbours();
    for (const std::string& bot : m_bots)
        m_totals.push_back(totalOf(bot));
}

LabStats::Cell LabStats::cellOf(int stage, const std::string& bot) const {
    Cell c;
    c.stage = stage;
    c.bot = bot;
    std::vector<int> timeLeft, score;
    long reshuffles = 0, panelsLeft = 0;
    const Attempt* firstUnfinished = nullptr;
    for (const Attempt& a : m_attempts) {
        if (a.plan.stage != stage || a.plan.bot != bot)
            continue;
        const LabAttempt::Result& r = a.result;
        ++c.attempts;
        reshuffles += r.reshuffles;
        // The clamp keeps the index inside the four slots. Unfinished attempts are counted here
        // too, so the slots add up to the attempts.
        c.stars[static_cast<std::size_t>(std::clamp(r.stars, 0, 3))] += 1;
        if (r.outcome == "clear") {
            ++c.clears;
            timeLeft.push_back(r.timeLeft);
            score.push_back(r.score);
        } else if (r.outcome == "timeup") {
            ++c.timeUps;
            panelsLeft += r.dirtyLeft;
            score.push_back(r.score);
            for (std::size_t k = 0; k < c.dirtyAtTimeUp.size(); ++k)
                c.dirtyAtTimeUp[k] += static_cast<int>((r.dirtyCells >> k) & 1u);
            // Attempts come in seed order: the first of equals stays.
            if (!c.watch || r.dirtyLeft > c.watch->result.dirtyLeft)
                c.watch = a;
        } else {
            ++c.unfinished;
            if (!firstUnfinished)
                firstUnfinished = &a;
        }
    }
    // With 6 clears, 2 time-ups and 2 unfinished attempts this is 8, and the rate 0.75 rather than
    // 0.6.
    c.finished = c.clears + c.timeUps;
    if (c.finished > 0) {
        c.clearRate = static_cast<double>(c.clears) / c.finished;
        std::tie(c.low, c.high) = wilson(c.clears, c.finished);
    }
    if (c.attempts > 0)
        c.reshufflesPerAttempt = static_cast<double>(reshuffles) / c.attempts;
    if (!c.watch && firstUnfinished)
        c.watch = *firstUnfinished;
    if (!timeLeft.empty())
        c.timeLeft = quartiles(timeLeft);
    if (!score.empty())
        c.score = quartiles(score);
    if (c.timeUps > 0)
        c.panelsLeftOnTimeUps = static_cast<double>(panelsLeft) / c.timeUps;
    return c;
}

LabStats::BotTotal LabStats::totalOf(const std::string& bot) const {
    BotTotal t;
    t.bot = bot;
    int finished = 0;
    for (const Cell& c : m_cells) {
        if (c.bot != bot || c.attempts == 0)
            continue;
        t.attempts += c.attempts;
        t.clears += c.clears;
        t.unfinished += c.unfinished;
        finished += c.finished;
        if (!c.hasRate()) {
            ++t.stagesWithoutRate;
            continue;
        }
        t.stagesBelowHalf += c.clearRate < 0.5 ? 1 : 0;
        // weakestRate starts at 0, which no rate can undercut, so the empty list is what lets the
        // first stage in.
        if (t.weakest.empty() || c.clearRate < t.weakestRate) {
            t.weakest.clear();
            t.weakestRate = c.clearRate;
        }
        // Runs after the reset, so a new lowest stage is added here just like its ties. Exact
        // equality works on these quotients: 3 of 4 and 6 of 8 give the same double.
        if (c.clearRate == t.weakestRate)
            t.weakest.push_back(c.stage);
    }
    if (!t.weakest.empty())
        t.weakestStage = t.weakest.front();
    // Pooled over the attempts, so a stage with more finished attempts weighs more than it would
    // in a mean of the stage rates.
    t.clearRate = finished > 0 ? static_cast<double>(t.clears) / finished : 0;
    return t;
}

// Reads only what cellOf counted and writes only neighboursRate and versus, so the order of the
// cells does not matter. Distance goes by stage number, not position: with stages 3, 4 and 9,
// stage 4 is compared with 3 alone.
void LabStats::compareWithNeighbours() {
    for (Cell& c : m_cells) {
        int clears = 0, finished = 0;
        for (const Cell& n : m_cells)
            if (n.bot == c.bot && n.stage != c.stage &&
                std::abs(n.stage - c.stage) <= kNeighbourReach) {
                clears += n.clears;
                finished += n.finished;
            }
        if (finished == 0)
            continue;
        c.neighboursRate = static_cast<double>(clears) / finished;
        if (!c.hasRate())
            continue;
        // The neighbours' rate is a sample too: a stage is marked when the
        // interval of its difference from them leaves out 0.
        const auto [low, high] = newcombe(clears, finished, c.clears, c.finished);
        if (high < 0)
            c.versus = Versus::harder;
        else if (low > 0)
            c.versus = Versus::easier;
    }
}

// Finds the cell by position, which holds because the constructor pushes them stage by stage, one
// per bot: with 2 bots, the third stage and second bot are at 2 · 2 + 1 = 5. A stage that is not
// listed lands past the end, and at() throws.
const LabStats::Cell& LabStats::cell(int stage, const std::string& bot) const {
    const auto s = static_cast<std::size_t>(std::find(m_stages.begin(), m_stages.end(), stage) -
                                            m_stages.begin());
    return m_cells.at(s * m_bots.size() + botIndex(m_bots, bot));
}
