// The bots' copy of the board.
//
// [SECTION] reading a board
// [SECTION] queries
// [SECTION] moves
// [SECTION] playing a move out
// [SECTION] lines and groups
// [SECTION] special gems
// [SECTION] falling and refilling

#include "desktop/bots/BoardModel.hpp"

#include <cstdlib>
#include <utility>

#include "desktop/bots/BotRandom.hpp"
#include "play/Board.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"

namespace {

constexpr int kN = BoardModel::kSize;
constexpr int kBreaksPerTimeGem = 80;
constexpr int kTimeGemSeconds = 5;
// A cascade on a board of 64 cells ends long before this; the bound only
// keeps a model bug from hanging a bot.
constexpr int kMaxSteps = 64;
// The cell itself, then its four neighbours.
constexpr int kAroundI[] = {0, 1, -1, 0, 0};
constexpr int kAroundJ[] = {0, 0, 0, 1, -1};

// Gives 0 for any other character, which fromRows takes as "not a special gem".
int kindOfCode(char c) {
    switch (c) {
    case 'M':
        return BoardModel::kMulti;
    case 'T':
        return BoardModel::kTime;
    case 'H':
        return BoardModel::kHorizontal;
    case 'V':
        return BoardModel::kVertical;
    default:
        return 0;
    }
}

} // namespace

// [SECTION] reading a board ----------------------------------------------------

BoardModel BoardModel::fromBoard(const PuyoManager& board) {
    BoardModel model;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            Cell& cell = model.at(i, j);
            if (const Board* base = board.getBoardTile(i, j)) {
                cell.tile = true;
                cell.rock = base->type == Board::typeRock;
                // Rocks and negative hit points are stored as 0, so dirtyCount passes them over
                // and hit leaves them alone.
                cell.hp = static_cast<std::int8_t>(cell.rock || base->hp < 0 ? 0 : base->hp);
            }
            // An overlay already breaking on the real board gets the matching in-between state,
            // which finishWaking completes at the end of the model's first step.
            if (const Board* over = board.getOverlay(i, j)) {
                if (over->type == Board::typeMoai)
                    cell.overlay = over->breaking ? Overlay::MoaiBreaking : Overlay::Moai;
                else if (over->type == Board::typePreMoai)
                    cell.overlay = over->breaking ? Overlay::PreMoaiTurning : Overlay::PreMoai;
            }
            if (const Puyo* gem = board.getObject(i, j)) {
                // Negative special kinds are flattened to 0, so that kind > 0 is the test for a
                // special gem throughout the model.
                cell.colour = static_cast<std::int8_t>(gem->type);
                cell.kind = static_cast<std::int8_t>(gem->specialKind > 0 ? gem->specialKind : 0);
                // A gem that cannot be selected yet takes part in no swap, tap or line until fall
                // has moved it.
                cell.resting = gem->canSelect();
            }
        }
    // Only what the screen shows: the colours the stage deals, the count
    // towards the next time gem and whether moai hold back the gems above
    // them are the game's own, and stay at the model's defaults
    // (ColoursSeen gives the colours a player has seen).
    return model;
}

// Reads the board as a picture: the first string is the top row, so r = 0 fills j = 7 and r = 7
// fills j = 0. Each string needs at least 8 characters.
BoardModel BoardModel::fromRows(const std::array<const char*, kSize>& tiles,
                                const std::array<const char*, kSize>& gems) {
    BoardModel model;
    for (int r = 0; r < kN; ++r)
        for (int i = 0; i < kN; ++i) {
            const int j = kN - 1 - r;
            Cell& cell = model.at(i, j);
            const char t = tiles[static_cast<std::size_t>(r)][i];
            const char g = gems[static_cast<std::size_t>(r)][i];
            cell.tile = t != '.';
            cell.rock = t == '3';
            // The hit points a tile still needs: '1' takes one, '2' and both overlay codes take
            // two, and everything else, rock included, takes none.
            cell.hp = static_cast<std::int8_t>(t == '1'                           ? 1
                                               : t == '2' || t == '4' || t == '5' ? 2
                                                                                  : 0);
            cell.overlay = t == '4' ? Overlay::Moai : t == '5' ? Overlay::PreMoai : Overlay::None;
            // A digit is an ordinary gem of that colour. A special letter names no colour, so the
            // gem gets colour 0, and any other character leaves the cell as a new Cell starts out.
            if (g >= '0' && g <= '5') {
                cell.colour = static_cast<std::int8_t>(g - '0');
            } else if (kindOfCode(g) != 0) {
                cell.colour = 0;
                cell.kind = static_cast<std::int8_t>(kindOfCode(g));
            }
        }
    return model;
}

// [SECTION] queries -------------------------------------------------------------

bool BoardModel::playable(int i, int j) const {
    if (!onBoard(i, j))
        return false;
    const Cell& c = at(i, j);
    return c.tile && !c.rock && c.overlay == Overlay::None;
}

bool BoardModel::blocked(int i, int j) const {
    // Overlays that are breaking or turning still block; they stop doing so only when finishWaking
    // clears them. Cells off the board do not count as blocked.
    return onBoard(i, j) && at(i, j).overlay != Overlay::None;
}

int BoardModel::dirtyCount() const {
    int n = 0;
    // Counts cells, not hits: a tile with two hit points left adds one.
    for (const Cell& c : m_cells)
        n += c.hp > 0 ? 1 : 0;
    return n;
}

// [SECTION] moves -----------------------------------------------------------------

bool BoardModel::canSwap(int i, int j, int ti, int tj) const {
    // Tests whether the two gems may change places at all. Whether the swap makes a line is left
    // to swapMakesLine, and legalMoves asks both.
    if (!onBoard(i, j) || !onBoard(ti, tj) || !hasGem(i, j) || !hasGem(ti, tj))
        return false;
    const Cell& a = at(i, j);
    const Cell& b = at(ti, tj);
    // Exchanging two ordinary gems of one colour would change nothing. If either is special the
    // boards differ, so the swap stays possible.
    if (a.colour == b.colour && a.kind == 0 && b.kind == 0)
        return false;
    if (a.overlay != Overlay::None || b.overlay != Overlay::None)
        return false;
    if (!a.resting || !b.resting || a.broken || b.broken)
        return false;
    // The distances must add up to exactly one step: (2, 3) to (3, 3) passes, while the diagonal
    // (2, 3) to (3, 4) adds up to 2 and fails.
    return std::abs(i - ti) + std::abs(j - tj) == 1;
}

// Builds a snapshot of the cells, which does not follow later changes. Code that alters the board
// needs a new one, and code that asks many questions of an unchanged board, such as legalMoves,
// should build it once.
BoardKernel BoardModel::kernel() const {
    BoardKernel k;
    // Needed first, because the loop sets no gem for an empty cell.
    k.clear();
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            const int cell = BoardKernel::cellOf(i, j);
            const Cell& c = at(i, j);
            k.setTile(cell, c.tile, c.rock, c.hp);
            k.setBlocked(cell, c.overlay != Overlay::None);
            if (c.colour != kNoGem) {
                // An unknown gem starts and extends no run that breaks, but
                // the swaps the model offers line unknown gems up as any
                // colour.
                const bool settled = c.resting && !c.broken;
                k.setGem(cell, c.colour, c.kind, {settled, settled && c.colour != kUnknown});
            }
        }
    return k;
}

bool BoardModel::swapMakesLine(int i, int j, int ti, int tj) const {
    return swapMakesLine(kernel(), i, j, ti, tj);
}

bool BoardModel::swapMakesLine(const BoardKernel& k, int i, int j, int ti, int tj) const {
    // As the board manager checks it on arrival: each gem where it lands,
    // its own old cell (still in travel) standing in no line.
    if (!onBoard(i, j) || !onBoard(ti, tj))
        return false;
    // Nothing is really swapped: each colour is tried at the other's cell, and a line at either
    // end is enough.
    const int from = BoardKernel::cellOf(i, j);
    const int to = BoardKernel::cellOf(ti, tj);
    return k.hasLine(ti, tj, k.colour(from), from, false) ||
           k.hasLine(i, j, k.colour(to), to, false);
}

bool BoardModel::canTap(int i, int j) const {
    if (!onBoard(i, j))
        return false;
    const Cell& c = at(i, j);
    return c.colour != kNoGem && c.kind > 0 && c.resting && !c.broken && c.overlay == Overlay::None;
}

void BoardModel::legalMoves(std::vector<Bot::Move>& out) const {
    out.clear();
    const BoardKernel k = kernel();
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            if (!hasGem(i, j) || blocked(i, j))
                continue;
            if (canTap(i, j))
                out.push_back({i, j, -1, -1, 0});
            // Looks only right and up, so each neighbouring pair is met once, from its left or
            // lower cell: (2, 3) with (3, 3) is never listed again from (3, 3). canSwap turns down
            // the neighbours that lie off the board.
            const int next[2][2] = {{i + 1, j}, {i, j + 1}};
            for (const auto& n : next)
                if (canSwap(i, j, n[0], n[1]) && swapMakesLine(k, i, j, n[0], n[1]))
                    out.push_back({i, j, n[0], n[1], 0});
        }
}

bool BoardModel::hasLine(int i, int j, int colour) const {
    if (!onBoard(i, j) || blocked(i, j) || colour == kUnknown)
        return false;
    return kernel().lineAt(i, j, colour, BoardKernel::noCell, false);
}

// [SECTION] playing a move out -----------------------------------------------------

BoardModel::Gains BoardModel::play(const Bot::Move& move, BotRandom* chance, int multiColour) {
    // Changes this model in place, so a bot comparing moves has to play each one on its own copy.
    // A start off the board or without a gem returns empty gains. The target of a swap is not
    // checked here, so swaps should come from legalMoves.
    Gains gains;
    m_swapped.fill(false);
    if (!onBoard(move.i, move.j) || !hasGem(move.i, move.j))
        return gains;
    if (move.isTap()) {
        Cell& gem = at(move.i, move.j);
        // Marked before the effect runs, so that the gem's own line, or one set off by another
        // special gem, passes over it instead of breaking it again.
        gem.broken = true;
        if (gem.kind == kTime)
            gains.secondsAdded += kTimeGemSeconds;
        else
            fire(move.i, move.j, chance, multiColour, gains);
        // The tap's effect counts as the first step; settle adds one for each later step in which
        // groups break.
        gains.steps = 1;
    } else {
        // Only the gems travel; tiles and moai stay.
        Cell& a = at(move.i, move.j);
        Cell& b = at(move.ti, move.tj);
        std::swap(a.colour, b.colour);
        std::swap(a.kind, b.kind);
        std::swap(a.resting, b.resting);
        // breakGroups uses these marks when it picks the gem that turns special. They hold for the
        // first step only, since settle clears them after that.
        m_swapped[static_cast<std::size_t>(index(move.i, move.j))] = true;
        m_swapped[static_cast<std::size_t>(index(move.ti, move.tj))] = true;
    }
    settle(chance, gains);
    return gains;
}

void BoardModel::settle(BotRandom* chance, Gains& gains) {
    for (int step = 0; step < kMaxSteps; ++step) {
        BoardKernel::Groups groups;
        // Runs on a new snapshot, in which gems broken by a tap are no longer settled and so
        // extend no line.
        kernel().findGroups(groups);
        const bool broke = groups.count > 0;
        if (broke) {
            breakGroups(groups, gains);
            ++gains.steps;
        }
        m_swapped.fill(false);
        bool changed = broke;
        // A tap leaves broken gems without any group, and this scan is what makes the board fall
        // in that case. It must precede removeBroken, which clears the flags.
        for (const Cell& c : m_cells)
            changed = changed || c.broken;
        removeBroken();
        // Moai woken in this step are gone (or turned) by the time its gems
        // have fallen.
        changed = finishWaking() || changed;
        // Nothing broke and no overlay went away, so the board is at rest and there is nothing to
        // fall.
        if (!changed)
            return;
        fall(chance);
    }
}

// Reports a change only when an overlay disappears, since that opens a cell for gems. A pre-moai
// that becomes a moai goes on blocking, so one takes two wakes, in different steps, to clear.
// settle calls this on the left of its ||, so it runs even when gems have already broken.
bool BoardModel::finishWaking() {
    bool changed = false;
    for (Cell& c : m_cells) {
        if (c.overlay == Overlay::MoaiBreaking) {
            c.overlay = Overlay::None;
            changed = true;
        } else if (c.overlay == Overlay::PreMoaiTurning) {
            c.overlay = Overlay::Moai;
        }
    }
    return changed;
}

// Breaking only sets a flag, and the gems are taken away together here. Until then the effects of
// the same step can still read their colour and kind.
void BoardModel::removeBroken() {
    for (Cell& c : m_cells) {
        if (!c.broken)
            continue;
        c.broken = false;
        c.colour = kNoGem;
        c.kind = 0;
    }
}

// [SECTION] lines and groups ------------------------------------------------------

void BoardModel::breakGroups(const BoardKernel::Groups& groups, Gains& gains) {
    // Relies on index() numbering the cells as the kernel does, i * 8 + j: cell 19 is (2, 3), as
    // 19 / 8 = 2 with 3 left over.
    BoardKernel::Mask swapped = 0;
    for (int cell = 0; cell < BoardKernel::cellCount; ++cell)
        if (m_swapped[static_cast<std::size_t>(cell)])
            swapped |= BoardKernel::bit(cell);
    for (int g = 0; g < groups.count; ++g) {
        const BoardKernel::Group& group = groups.groups[static_cast<std::size_t>(g)];
        for (int k = 0; k < group.size; ++k) {
            const int cell = group.at(k);
            const int i = cell / kN, j = cell % kN;
            // Done before the gem's fate is decided, so a gem that stays on as a special or time
            // gem still cleans its tile and wakes its neighbours.
            hit(i, j, gains);
            wake(i, j, true, gains);
            Cell& gem = at(i, j);
            // The chosen gem stays in its cell and changes kind. It counts neither as broken nor
            // toward the next time gem.
            if (BoardKernel::becomesSpecial(group, k, swapped)) {
                gem.broken = false;
                gem.kind = static_cast<std::int8_t>(
                    BoardKernel::specialKindFor(group.size, groups.horizontalFound));
                if (gem.kind == kMulti)
                    ++gains.multiGemsMade;
                else
                    ++gains.lineGemsMade;
                continue;
            }
            // The gem that brings the count to 80 turns into a time gem instead of breaking.
            // Effects raise the count without this test, so it can stand above 80: from 83 the
            // next gem makes 84, and subtracting 80 carries the surplus of 4 over, where a reset
            // to 0 would lose it.
            if (++m_breakCounter >= kBreaksPerTimeGem) {
                m_breakCounter -= kBreaksPerTimeGem;
                gem.broken = false;
                gem.kind = kTime;
                ++gains.timeGemsMade;
                continue;
            }
            gem.broken = true;
            ++gains.gemsBroken;
        }
    }
}

void BoardModel::hit(int i, int j, Gains& gains) {
    Cell& c = at(i, j);
    if (!c.tile || c.rock || c.hp <= 0)
        return;
    // A tile with two hit points yields two hits but is counted as cleaned once, on the second.
    --c.hp;
    ++gains.hits;
    gains.weightedHits += m_weights[static_cast<std::size_t>(index(i, j))];
    if (c.hp == 0)
        ++gains.cleaned;
}

// Woken overlays change state at once, so a second break beside them in the same step does not
// count them again. Line effects pass false for preMoaiToo: they wake a pre-moai only when it lies
// in the line itself, while groups and colour effects also wake those next to a break.
void BoardModel::wake(int i, int j, bool preMoaiToo, Gains& gains) {
    for (int k = 0; k < 5; ++k) {
        const int x = i + kAroundI[k], y = j + kAroundJ[k];
        if (!onBoard(x, y))
            continue;
        Cell& c = at(x, y);
        if (c.overlay == Overlay::Moai) {
            c.overlay = Overlay::MoaiBreaking;
            ++gains.moaiWoken;
            gains.weightedWakes += weight(x, y);
        } else if (preMoaiToo && c.overlay == Overlay::PreMoai) {
            c.overlay = Overlay::PreMoaiTurning;
            ++gains.preMoaiWoken;
            gains.weightedWakes += weight(x, y);
        }
    }
}

// [SECTION] special gems -------------------------------------------------------------

void BoardModel::fire(int i, int j, BotRandom* chance, int multiColour, Gains& gains) {
    switch (at(i, j).kind) {
    case kMulti: {
        // A colour given by the caller comes first, and since 0 is a colour, only a negative value
        // means none. Next comes a random pick from the stage's colours, and without a random
        // source the first of them, which keeps the outcome repeatable.
        const int colour = multiColour >= 0 ? multiColour
                           : chance         ? m_colours[static_cast<std::size_t>(chance->below(5))]
                                            : m_colours[0];
        breakColour(i, j, colour, gains);
        break;
    }
    // Reached when another effect sets the time gem off; a direct tap is handled in play.
    case kTime:
        gains.secondsAdded += kTimeGemSeconds;
        at(i, j).broken = true;
        break;
    case kHorizontal:
        breakLine(i, j, 1, 0, chance, multiColour, gains);
        break;
    case kVertical:
        breakLine(i, j, 0, 1, chance, multiColour, gains);
        break;
    default:
        break;
    }
}

void BoardModel::breakLine(int i, int j, int di, int dj, BotRandom* chance, int multiColour,
                           Gains& gains) {
    for (int k = 0; k < kN; ++k) {
        // With di set, k runs along row j; with dj set, it runs up column i.
        const int x = di ? k : i, y = dj ? k : j;
        Cell& c = at(x, y);
        // A cell under an overlay only has the overlay woken; a gem there is not broken.
        if (c.overlay != Overlay::None) {
            if (c.overlay == Overlay::Moai) {
                c.overlay = Overlay::MoaiBreaking;
                ++gains.moaiWoken;
                gains.weightedWakes += weight(x, y);
            } else if (c.overlay == Overlay::PreMoai) {
                c.overlay = Overlay::PreMoaiTurning;
                ++gains.preMoaiWoken;
                gains.weightedWakes += weight(x, y);
            }
            continue;
        }
        if (c.colour == kNoGem || c.broken)
            continue;
        // Marks the gem as broken before it can fire. Two line gems that cross would otherwise set
        // each other off without end; this way each fires at most once.
        countBreak(x, y, gains);
        if (c.kind > 0)
            fire(x, y, chance, multiColour, gains);
        wake(x, y, false, gains);
        hit(x, y, gains);
    }
    // The row's own gem counts toward the time gem; the column's does not.
    if (di)
        ++m_breakCounter;
    at(i, j).broken = true;
    wake(i, j, false, gains);
    hit(i, j, gains);
}

void BoardModel::breakColour(int i, int j, int colour, Gains& gains) {
    for (int x = 0; x < kN; ++x)
        for (int y = 0; y < kN; ++y) {
            // Special gems of the colour are spared, so this effect sets off no others and needs
            // no random source.
            const Cell& c = at(x, y);
            if (c.overlay != Overlay::None || c.colour != colour || c.kind > 0 || c.broken)
                continue;
            breakByEffect(x, y, gains);
            wake(x, y, true, gains);
        }
    wake(i, j, true, gains);
    // Here the multi gem itself counts toward the next time gem but is not added to gemsBroken.
    ++m_breakCounter;
    at(i, j).broken = true;
    hit(i, j, gains);
}

void BoardModel::breakByEffect(int i, int j, Gains& gains) {
    countBreak(i, j, gains);
    hit(i, j, gains);
}

// Raises the count without comparing it with the limit, because time gems are made in breakGroups
// alone.
void BoardModel::countBreak(int i, int j, Gains& gains) {
    ++m_breakCounter;
    at(i, j).broken = true;
    ++gains.gemsBroken;
}

// [SECTION] falling and refilling ----------------------------------------------------

int BoardModel::newColour(BotRandom* chance) const {
    // The draw is an index from 0 to 4, so m_colours must hold five colours. Without a random
    // source the gem stays unknown, and the kernel lets it start no breaking line.
    return chance ? m_colours[static_cast<std::size_t>(chance->below(5))] : kUnknown;
}

void BoardModel::fall(BotRandom* chance) {
    // The board manager's refill, all at once and in its order, so that a
    // column under a lock fills the same way and new gems draw in turn.
    const BoardKernel k = kernel();
    BoardKernel::FillPlan plan;
    for (int i = 0; i < kN; ++i) {
        k.planFill(i, m_locksActive, plan);
        // The steps have to run in the plan's order, since a drop empties a cell that a later step
        // may fill.
        for (int s = 0; s < plan.count; ++s) {
            const BoardKernel::FillStep& step = plan.steps[static_cast<std::size_t>(s)];
            Cell& to = at(i, step.to);
            if (step.kind == BoardKernel::FillStep::Kind::drop) {
                // Both cells are in column i: gems fall straight down and never slide sideways.
                Cell& from = at(i, step.from);
                to.colour = from.colour;
                to.kind = from.kind;
                to.resting = true;
                from.colour = kNoGem;
                from.kind = 0;
            } else if (step.kind == BoardKernel::FillStep::Kind::spawn) {
                // With a prepared list, column i takes its next colour from there, and taken moves
                // on so that later falls continue where this one stopped. Once the list is used
                // up, new gems stay unknown.
                int colour = kUnknown;
                if (!m_newGems) {
                    colour = newColour(chance);
                } else if (auto& taken = m_newGems->taken[static_cast<std::size_t>(i)];
                           taken < m_newGems->columns[static_cast<std::size_t>(i)].size()) {
                    colour = m_newGems->columns[static_cast<std::size_t>(i)][taken++];
                }
                to.colour = static_cast<std::int8_t>(colour);
                to.kind = 0;
                // The model has no travel time: a gem that has just arrived can form a line in the
                // very next step.
                to.resting = true;
            } else if (step.kind == BoardKernel::FillStep::Kind::hold) {
                // Ends the filling of this column only; the outer loop goes on with the next one.
                break;
            }
        }
    }
}
