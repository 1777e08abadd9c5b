#include "play/BoardKernel.hpp"

#include <bit>
#include <utility>

namespace {

using Mask = BoardKernel::Mask;
constexpr int N = BoardKernel::size;

// Rows 0 and 7 of every column, for the shifts along a column.
constexpr Mask row0 = 0x0101010101010101ULL;
constexpr Mask row7 = 0x8080808080808080ULL;

// Each cell takes what its neighbour on that side holds: east(m) has the bit
// of (i, j) set when m has (i − 1, j), and so on.
constexpr Mask east(Mask m) {
    return m << N;
}
constexpr Mask west(Mask m) {
    return m >> N;
}
constexpr Mask north(Mask m) {
    return (m & ~row7) << 1;
}
constexpr Mask south(Mask m) {
    return (m & ~row0) >> 1;
}

} // namespace

// --- loading ---------------------------------------------------------------------

void BoardKernel::load(const Tiles& tiles, const Gems& gems) {
    m_t = tiles;
    m_g = gems;
}

void BoardKernel::clear() {
    *this = BoardKernel();
    m_g.colour.fill(static_cast<std::int8_t>(noGem));
}

void BoardKernel::setTile(int cell, bool tile, bool rock, int hp) {
    const Mask b = bit(cell);
    m_t.tiles = tile ? m_t.tiles | b : m_t.tiles & ~b;
    m_t.rocks = rock ? m_t.rocks | b : m_t.rocks & ~b;
    m_t.hp[static_cast<std::size_t>(cell)] = static_cast<std::int8_t>(hp);
}

void BoardKernel::setBlocked(int cell, bool blocked) {
    m_t.blocked = blocked ? m_t.blocked | bit(cell) : m_t.blocked & ~bit(cell);
}

void BoardKernel::setGem(int cell, int colour, int kind, GemState state) {
    removeGem(cell);
    const Mask b = bit(cell);
    m_g.colour[static_cast<std::size_t>(cell)] = static_cast<std::int8_t>(colour);
    m_g.kind[static_cast<std::size_t>(cell)] = static_cast<std::int8_t>(kind);
    m_g.gems |= b;
    if (kind > 0)
        m_g.special |= b;
    else if (colour >= 0 && colour < colourCount)
        m_g.plain[static_cast<std::size_t>(colour)] |= b;
    setGemState(cell, state);
}

void BoardKernel::removeGem(int cell) {
    const Mask b = bit(cell);
    if (!(m_g.gems & b))
        return;
    const int c = m_g.colour[static_cast<std::size_t>(cell)];
    if (c >= 0 && c < colourCount)
        m_g.plain[static_cast<std::size_t>(c)] &= ~b; // a no-op for a special gem
    m_g.colour[static_cast<std::size_t>(cell)] = static_cast<std::int8_t>(noGem);
    m_g.kind[static_cast<std::size_t>(cell)] = 0;
    m_g.gems &= ~b;
    m_g.special &= ~b;
    m_g.resting &= ~b;
    m_g.combinable &= ~b;
}

void BoardKernel::setGemState(int cell, GemState state) {
    const Mask b = bit(cell);
    m_g.resting = state.resting ? m_g.resting | b : m_g.resting & ~b;
    m_g.combinable = state.combinable ? m_g.combinable | b : m_g.combinable & ~b;
}

void BoardKernel::swapGems(int a, int b) {
    const bool gemA = hasGem(a);
    const bool gemB = hasGem(b);
    if (gemA && gemB && a != b) {
        // The bots try every swap twice (there and back): two gems trade
        // their bytes, their colour's and kind's bits put where they now
        // belong, and their state bits trade places, without emptying and
        // filling each cell.
        const Mask ba = bit(a), bb = bit(b);
        auto& colours = m_g.colour;
        auto& kinds = m_g.kind;
        const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
        const auto unsort = [&](std::size_t cell, Mask m) {
            const int c = colours[cell];
            if (c >= 0 && c < colourCount)
                m_g.plain[static_cast<std::size_t>(c)] &= ~m;
        };
        const auto sort = [&](std::size_t cell, Mask m) {
            const int c = colours[cell];
            if (kinds[cell] > 0)
                m_g.special |= m;
            else if (c >= 0 && c < colourCount)
                m_g.plain[static_cast<std::size_t>(c)] |= m;
        };
        unsort(ua, ba);
        unsort(ub, bb);
        m_g.special &= ~(ba | bb);
        std::swap(colours[ua], colours[ub]);
        std::swap(kinds[ua], kinds[ub]);
        sort(ua, ba);
        sort(ub, bb);
        const auto trade = [&](Mask& m) {
            if (((m & ba) != 0) != ((m & bb) != 0))
                m ^= ba | bb;
        };
        trade(m_g.resting);
        trade(m_g.combinable);
        return;
    }
    const int colourA = colour(a), kindA = kind(a), colourB = colour(b), kindB = kind(b);
    const GemState stateA{isResting(a), (m_g.combinable & bit(a)) != 0};
    const GemState stateB{isResting(b), (m_g.combinable & bit(b)) != 0};
    removeGem(a);
    removeGem(b);
    if (gemB)
        setGem(a, colourB, kindB, stateB);
    if (gemA)
        setGem(b, colourA, kindA, stateA);
}

void BoardKernel::moveGem(int from, int to) {
    if (!hasGem(from))
        return;
    const GemState state{isResting(from), (m_g.combinable & bit(from)) != 0};
    const int c = colour(from), k = kind(from);
    removeGem(from);
    setGem(to, c, k, state);
}

// --- lines ---------------------------------------------------------------------------

Mask BoardKernel::members(int colour, bool anyState) const {
    if (colour < 0 || colour >= colourCount)
        return 0;
    const Mask plain = m_g.plain[static_cast<std::size_t>(colour)] & ~m_t.blocked;
    return anyState ? plain : plain & m_g.resting;
}

bool BoardKernel::lineAt(int i, int j, int colour, int excluded, bool anyState) const {
    Mask m = members(colour, anyState);
    if (excluded != noCell)
        m &= ~bit(excluded);
    if (!m)
        return false;
    return lineThrough(i, j, [m](int ci, int cj) { return (m & bit(cellOf(ci, cj))) != 0; });
}

bool BoardKernel::hasLine(int i, int j, int colour, int excluded, bool anyState) const {
    if (!onBoard(i, j))
        return false;
    const int cell = cellOf(i, j);
    if (isBlocked(cell) || (excluded != noCell && isBlocked(excluded)) || !hasGem(cell))
        return false;
    return lineAt(i, j, colour, excluded, anyState);
}

BoardKernel::Reach BoardKernel::runThrough(int i, int j, int di, int dj) const {
    Reach reach;
    if (!onBoard(i, j))
        return reach;
    const Mask m = members(colour(cellOf(i, j)), true);
    if (!(m & bit(cellOf(i, j))))
        return reach;
    const auto same = [m](int x, int y) { return onBoard(x, y) && (m & bit(cellOf(x, y))); };
    while (same(i - (reach.back + 1) * di, j - (reach.back + 1) * dj))
        ++reach.back;
    while (same(i + (reach.forth + 1) * di, j + (reach.forth + 1) * dj))
        ++reach.forth;
    return reach;
}

// --- move check ------------------------------------------------------------------------

bool BoardKernel::anyMove() const {
    const Mask resting = m_g.resting & m_g.gems;
    if (resting & m_g.special)
        return true;
    // Cells a moved gem may land on.
    const Mask landing = grid() & m_g.gems;
    for (int c = 0; c < colourCount; ++c) {
        // The movers and the gems a line counts are the same: resting plain
        // gems of the colour with no moai over them. A mover's old cell
        // never lies on the far side of its landing cell, nor across it.
        const Mask p = m_g.plain[static_cast<std::size_t>(c)] & resting & ~m_t.blocked;
        if (std::popcount(p) < 3)
            continue;
        const Mask fromWest = west(p), fromWest2 = west(fromWest); // (i + 1, j), (i + 2, j)
        const Mask fromEast = east(p), fromEast2 = east(fromEast); // (i − 1, j), (i − 2, j)
        const Mask above = south(p), above2 = south(above);        // (i, j + 1), (i, j + 2)
        const Mask below = north(p), below2 = north(below);        // (i, j − 1), (i, j − 2)
        const Mask vertical = (above & above2) | (below & below2) | (above & below);
        const Mask horizontal =
            (fromWest & fromWest2) | (fromEast & fromEast2) | (fromWest & fromEast);
        // Moving right lands where east(p) is set and counts no row cell to
        // its left; and so on for the other three.
        const Mask hits = (east(p) & ((fromWest & fromWest2) | vertical)) |
                          (west(p) & ((fromEast & fromEast2) | vertical)) |
                          (north(p) & ((above & above2) | horizontal)) |
                          (south(p) & ((below & below2) | horizontal));
        if (hits & landing)
            return true;
    }
    return false;
}

// --- board check ---------------------------------------------------------------------------

void BoardKernel::Group::push(int cell) {
    // Cannot overflow: the runs of one check hold at most maxGroupCells
    // cells in total and merging only moves them.
    if (size < maxGroupCells)
        cells[static_cast<std::size_t>(size++)] = static_cast<std::int8_t>(cell);
}

bool BoardKernel::Group::contains(int cell) const {
    for (int k = 0; k < size; ++k) {
        if (cells[static_cast<std::size_t>(k)] == cell)
            return true;
    }
    return false;
}

void BoardKernel::findGroups(Groups& out, Mask* starts) const {
    out.count = 0;
    out.horizontalFound = false;
    const Mask combinable = m_g.combinable & m_g.gems;
    // A scan of each line from its start finds every longest run of 3 or
    // more from its first cell, and starts no run inside one it found: the
    // runs are those of the masks, taken in the scan's order.
    Mask columnStarts = 0, rowStarts = 0;
    std::array<Mask, colourCount> members{};
    for (int c = 0; c < colourCount; ++c) {
        const Mask m = m_g.plain[static_cast<std::size_t>(c)] & ~m_t.blocked & combinable;
        members[static_cast<std::size_t>(c)] = m;
        columnStarts |= m & ~north(m) & south(m) & south(south(m));
        rowStarts |= m & ~east(m) & west(m) & west(west(m));
    }
    Mask columnInside = 0, rowInside = 0;
    const auto add = [&](int start, int step, Mask& inside) {
        const Mask m = members[static_cast<std::size_t>(colour(start))];
        if (out.count >= maxGroups)
            return;
        Group& group = out.groups[static_cast<std::size_t>(out.count++)];
        group.size = 0;
        group.push(start);
        // Rows and columns end at the board's edge: a column's cell 7 has no
        // next cell in the column, and (7, j) none in the row.
        for (int cell = start;;) {
            const bool edge = step == 1 ? cell % N == N - 1 : cell / N == N - 1;
            if (edge || !(m & bit(cell + step)))
                break;
            cell += step;
            group.push(cell);
            inside |= bit(cell);
        }
    };
    for (Mask left = columnStarts; left; left &= left - 1)
        add(std::countr_zero(left), 1, columnInside);
    // Rows in the order of the scan: row by row from the bottom, each from
    // the left. A row's cells are every N-th bit, so shifting the row down to
    // the first column's bits leaves them in the scan's order.
    constexpr Mask firstOfEachColumn = 0x0101010101010101ULL;
    static_assert(cellOf(1, 0) == 8 && cellOf(0, 1) == 1, "a column is 8 bits");
    for (int j = 0; j < N && rowStarts != 0; ++j) {
        for (Mask row = (rowStarts >> j) & firstOfEachColumn; row; row &= row - 1) {
            add(std::countr_zero(row) + j, N, rowInside);
            out.horizontalFound = true;
        }
    }
    merge(out);
    if (starts)
        *starts = combinable & ~(columnInside & rowInside);
}

bool BoardKernel::share(const Group& a, const Group& b) {
    for (int k = 0; k < a.size; ++k) {
        if (b.contains(a.at(k)))
            return true;
    }
    return false;
}

void BoardKernel::merge(Groups& list) {
    for (int ai = 0; ai < list.count; ++ai) {
        Group& a = list.groups[static_cast<std::size_t>(ai)];
        for (int bi = ai + 1; bi < list.count; ++bi) {
            Group& b = list.groups[static_cast<std::size_t>(bi)];
            int shared = noCell;
            for (int k = 0; k < a.size && shared == noCell; ++k) {
                if (b.contains(a.at(k)))
                    shared = a.at(k);
            }
            if (shared == noCell)
                continue;
            int kept = 0;
            for (int k = b.size - 1; k >= 0; --k) {
                if (b.at(k) != shared)
                    a.push(b.at(k));
                else
                    ++kept;
            }
            for (int k = 0; k < kept; ++k)
                b.cells[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(shared);
            b.size = kept;
        }
    }
    int count = 0;
    for (int k = 0; k < list.count; ++k) {
        if (list.groups[static_cast<std::size_t>(k)].size <= 2)
            continue;
        if (k != count)
            list.groups[static_cast<std::size_t>(count)] = list.groups[static_cast<std::size_t>(k)];
        ++count;
    }
    list.count = count;
}

bool BoardKernel::becomesSpecial(const Group& group, int k, Mask swapped) {
    if (group.size < 4)
        return false;
    if (swapped & bit(group.at(k)))
        return true;
    if (k != group.size - 1)
        return false;
    for (int n = 0; n < group.size; ++n) {
        if (swapped & bit(group.at(n)))
            return false;
    }
    return true;
}

int BoardKernel::specialKindFor(int groupSize, bool horizontalFound) {
    if (groupSize >= 5)
        return kindMulti;
    return horizontalFound ? kindVertical : kindHorizontal;
}

// --- falling and refilling -----------------------------------------------------------------

BoardKernel::Column BoardKernel::column(int i) const {
    const auto bits = [i](Mask m) { return static_cast<unsigned>((m >> (i * N)) & 0xffU); };
    return {bits(m_g.gems), bits(grid()), bits(m_g.resting), bits(m_t.blocked)};
}

void BoardKernel::planFill(int i, bool locksActive, FillPlan& plan) const {
    planFill(column(i), locksActive, plan);
}

void BoardKernel::planFill(const Column& column, bool locksActive, FillPlan& plan) {
    plan.count = 0;
    unsigned gems = column.gems;
    const unsigned playable = column.playable;
    const unsigned resting = column.resting;
    // Most frames find every column full.
    if ((playable & ~gems) == 0)
        return;
    int lock = -1;
    if (locksActive && column.blocked)
        lock = 31 - std::countl_zero(column.blocked);
    const auto add = [&plan](FillStep::Kind kind, int to, int from, int lockRow) {
        plan.steps[static_cast<std::size_t>(plan.count++)] = {kind, static_cast<std::int8_t>(to),
                                                              static_cast<std::int8_t>(from),
                                                              static_cast<std::int8_t>(lockRow)};
    };
    int n = -1;
    for (int j = 0; j < N; ++j) {
        const unsigned row = 1U << j;
        if ((gems & row) || !(playable & row))
            continue;
        if (n == -1 || n < j)
            n = j + 1;
        bool dropped = false;
        for (int k = n; k < N && !dropped; ++k) {
            const unsigned from = 1U << k;
            if (!(gems & from) || !(playable & from))
                continue;
            if (!(resting & from)) {
                add(FillStep::Kind::hold, j, k, lock);
                return;
            }
            if (lock != -1 && j <= lock) {
                if (k >= lock)
                    continue; // gems above a moai never fall below it
                add(FillStep::Kind::pastLock, j, k, lock);
            }
            add(FillStep::Kind::drop, j, k, lock);
            gems = (gems & ~from) | row;
            n = k + 1;
            dropped = true;
        }
        if (dropped)
            continue;
        if (n <= 7)
            n = 8;
        add(FillStep::Kind::spawn, j, n, lock);
        gems |= row;
        ++n;
    }
}
