#pragma once

#include <array>
#include <cstdint>

// The board's rules on plain data: which gems stand in a line, how runs are
// found and merged into groups, which gem of a group becomes a special gem
// and of what kind, whether any move is left, and the order in which a
// column falls and refills.
//
// A cell is i * 8 + j (column i from the left, row j from the bottom). Each
// cell holds a gem's colour (`noGem` for none), its special kind (0 for a
// plain gem) and its tile; the sets of cells are 64-bit masks, one per
// colour among them. Colours 0 … colourCount − 1 take part in lines; a gem
// of any other value stands in none.
//
// The board manager loads what its gems and tiles show and carries out what
// the rules decide with pictures and animations; the bots and the planner
// play on a kernel of their own, so that both follow the same rules.
class BoardKernel {
public:
    using Mask = std::uint64_t;
    static constexpr int size = 8;
    static constexpr int cellCount = size * size;
    static constexpr int colourCount = 8;
    static constexpr int noGem = -1;
    static constexpr int noCell = -1;

    static constexpr int kindMulti = 20;
    static constexpr int kindTime = 21;
    static constexpr int kindHorizontal = 23;
    static constexpr int kindVertical = 24;

    [[nodiscard]] static constexpr int cellOf(int i, int j) { return i * size + j; }
    [[nodiscard]] static constexpr bool onBoard(int i, int j) {
        return i >= 0 && i < size && j >= 0 && j < size;
    }
    [[nodiscard]] static constexpr Mask bit(int cell) { return Mask{1} << cell; }

    // The gem's state as the rules weigh it.
    struct GemState {
        bool resting = true;    // in place and not breaking: it may be moved and counts in moves
        bool combinable = true; // it may start or extend a run in a board check
    };

    // --- loading -------------------------------------------------------------
    // A whole board at once, as one loop over its cells gathers it: the
    // tiles, then each cell's gem (colour noGem for none) and the sets of
    // gems; `plain` by colour, gems of no colour in none.
    struct Tiles {
        std::array<std::int8_t, cellCount> hp{};
        Mask tiles = 0;
        Mask rocks = 0;
        Mask blocked = 0;
        // A tile that is no rock and has no moai over it: a gem may stand there.
        [[nodiscard]] Mask grid() const { return tiles & ~rocks & ~blocked; }
        bool operator==(const Tiles&) const = default;
    };
    struct Gems {
        std::array<std::int8_t, cellCount> colour{};
        std::array<std::int8_t, cellCount> kind{};
        std::array<Mask, colourCount> plain{};
        Mask gems = 0;
        Mask special = 0;
        Mask resting = 0;
        Mask combinable = 0;
        bool operator==(const Gems&) const = default;
    };
    void load(const Tiles& tiles, const Gems& gems);
    // The tiles alone; the gems stay.
    void loadTiles(const Tiles& tiles) { m_t = tiles; }
    void clear();
    void setTile(int cell, bool tile, bool rock, int hp);
    // A moai or pre-moai, asleep or waking, stands over the cell.
    void setBlocked(int cell, bool blocked);
    void setGem(int cell, int colour, int kind, GemState state);
    void removeGem(int cell);
    void setGemState(int cell, GemState state);
    // Only the gems trade places; tiles and moai stay.
    void swapGems(int a, int b);
    void moveGem(int from, int to);

    // --- cells ---------------------------------------------------------------
    [[nodiscard]] int colour(int cell) const { return m_g.colour[static_cast<std::size_t>(cell)]; }
    [[nodiscard]] int kind(int cell) const { return m_g.kind[static_cast<std::size_t>(cell)]; }
    [[nodiscard]] int hp(int cell) const { return m_t.hp[static_cast<std::size_t>(cell)]; }
    [[nodiscard]] bool hasGem(int cell) const { return (m_g.gems & bit(cell)) != 0; }
    [[nodiscard]] bool isBlocked(int cell) const { return (m_t.blocked & bit(cell)) != 0; }
    [[nodiscard]] bool isResting(int cell) const { return (m_g.resting & bit(cell)) != 0; }
    // A tile that is no rock and has no moai over it: a gem may stand there.
    [[nodiscard]] bool isGrid(int cell) const { return (grid() & bit(cell)) != 0; }
    [[nodiscard]] Mask grid() const { return m_t.grid(); }
    [[nodiscard]] Mask gems() const { return m_g.gems; }
    [[nodiscard]] Mask blocked() const { return m_t.blocked; }
    // The same board, cell by cell and mask by mask.
    bool operator==(const BoardKernel&) const = default;

    // --- lines ---------------------------------------------------------------
    // Counts a line of 3 through (i, j) along each axis: `member(ci, cj)`
    // says whether the cell's gem continues it, and at most two cells each
    // way are asked, nearest first. The rule for any data the caller holds.
    template <class Member> [[nodiscard]] static bool lineThrough(int i, int j, Member member) {
        const auto run = [&](int di, int dj) {
            int count = 0;
            for (int step = 1; step <= 2; ++step) {
                const int ci = i + di * step;
                const int cj = j + dj * step;
                if (!onBoard(ci, cj) || !member(ci, cj))
                    break;
                ++count;
            }
            return count;
        };
        const auto axis = [&](int di, int dj) {
            const int forward = run(di, dj);
            return forward >= 2 || 1 + forward + run(-di, -dj) > 2;
        };
        return axis(1, 0) || axis(0, 1);
    }
    // Would a gem of `colour` at (i, j) stand in a line of 3, counting plain
    // gems of that colour with no moai over them, resting ones only unless
    // `anyState`, and not the cell `excluded` (noCell: none)? No line where
    // a moai stands, where no gem stands, or when `excluded` is under a moai.
    [[nodiscard]] bool hasLine(int i, int j, int colour, int excluded, bool anyState) const;
    // The same without the conditions on the cell and on `excluded`.
    [[nodiscard]] bool lineAt(int i, int j, int colour, int excluded, bool anyState) const;
    // The run of plain gems of the colour of (i, j), with no moai over them,
    // whatever their state, along (di, dj): how far it reaches back and
    // forth. Both 0 without a plain gem there.
    struct Reach {
        int back = 0;
        int forth = 0;
        [[nodiscard]] int length() const { return back + 1 + forth; }
    };
    [[nodiscard]] Reach runThrough(int i, int j, int di, int dj) const;

    // --- move check ------------------------------------------------------------
    // Is there a move on a board at rest: a resting special gem, or a resting
    // plain gem that, moved onto a neighbouring cell where a gem stands and
    // no moai does, stands in a line of 3 of resting gems (its old cell not
    // counted)?
    [[nodiscard]] bool anyMove() const;

    // --- board check -----------------------------------------------------------
    // Runs of 3 or more: at most two per column and two per row. Merging
    // moves cells between groups but never adds any, so one group holds at
    // most every run's cells.
    static constexpr int maxGroups = 4 * size;
    static constexpr int maxGroupCells = 2 * cellCount;
    struct Group {
        std::array<std::int8_t, maxGroupCells> cells{};
        int size = 0;

        void push(int cell);
        [[nodiscard]] bool contains(int cell) const;
        [[nodiscard]] int at(int k) const { return cells[static_cast<std::size_t>(k)]; }
    };
    struct Groups {
        std::array<Group, maxGroups> groups{};
        int count = 0;
        bool horizontalFound = false; // some run lies along a row
    };
    // The runs along every column, then along every row, merged (`merge`).
    // `starts` gets every cell whose combinable gem a run could start from.
    void findGroups(Groups& out, Mask* starts = nullptr) const;
    // Groups that share a cell become one: B's cells go over to A from B's
    // last to its first, all but the first cell of A that B holds too; then
    // groups of 2 or fewer are dropped.
    static void merge(Groups& list);
    [[nodiscard]] static bool share(const Group& a, const Group& b);
    // Does the k-th cell of a group become a special gem? In a group of 4 or
    // more, every gem the player swapped there does, or the last one when
    // none was swapped.
    [[nodiscard]] static bool becomesSpecial(const Group& group, int k, Mask swapped);
    // The kind a group of that size makes: a multi gem from 5, else a line
    // gem across the direction of the frame's row runs.
    [[nodiscard]] static int specialKindFor(int groupSize, bool horizontalFound);

    // --- falling and refilling -------------------------------------------------
    // One step of a column's refill, in the order it is carried out.
    struct FillStep {
        enum class Kind : std::uint8_t {
            drop,     // the gem of row `from` falls to row `to`
            spawn,    // a new gem for row `to`, coming in at row `from`
            pastLock, // a gem below the lock fills a row under it (logged)
            hold,     // a gem still on the move holds the rest of the column back
        };
        Kind kind = Kind::drop;
        std::int8_t to = 0;
        std::int8_t from = 0;
        std::int8_t lock = -1;
    };
    // At most one drop or spawn per row, a logged step before each drop, a hold.
    static constexpr int maxFillSteps = 2 * size + 1;
    struct FillPlan {
        std::array<FillStep, maxFillSteps> steps{};
        int count = 0;
    };
    // The refill of column i: empty playable rows from the bottom take the
    // next gem above them, or a new gem, the rows it comes in at counting up
    // from 8; with `locksActive` no gem falls from the topmost moai of the
    // column or above it to a row at or below it.
    void planFill(int i, bool locksActive, FillPlan& plan) const;
    // The same for one column given as bits by row (bit j: row j): where a
    // gem stands, which rows are playable, which gems rest, where a moai is.
    struct Column {
        unsigned gems = 0;
        unsigned playable = 0;
        unsigned resting = 0;
        unsigned blocked = 0;
    };
    static void planFill(const Column& column, bool locksActive, FillPlan& plan);
    [[nodiscard]] Column column(int i) const;

private:
    [[nodiscard]] Mask members(int colour, bool anyState) const;

    // The board as loaded, and as the setters above keep it.
    Tiles m_t;
    Gems m_g;
};
