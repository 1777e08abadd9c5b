#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "play/Board.hpp"
#include "play/BoardKernel.hpp"
#include "play/Puyo.hpp"
#include "play/StageLayouts.hpp"

namespace engine {
class Node;
}

// The 8 × 8 board of one attempt: the gems and the two tile layers under them.
// It fills empty cells with falling gems, carries out and checks the player's
// swaps, finds and breaks lines, cleans the panels beneath, makes and fires
// special gems, counts down to the time gem and reports when the board is at
// rest.
//
// Cells are (i, j): column i from the left, row j from the bottom, both
// 0 … 7. The manager owns every gem and tile; the sprites live in the game
// layer given to initGameBoard, which must outlive the board (the game scene
// calls deinit from its teardown). Scoring, item help and the reshuffle go to
// GameScene::getInstance(); without a live scene every rule still runs and
// only those calls are skipped.
//
// A frame without matches allocates nothing: the grids are fixed arrays and
// the groups of a board check live in buffers owned by the manager.
class PuyoManager {
public:
    static constexpr int boardSize = BoardKernel::size;
    static constexpr int maxGroups = BoardKernel::maxGroups;
    static constexpr int maxGroupGems = BoardKernel::maxGroupCells;
    // A group holds cells (BoardKernel::cellOf); the gem is the one there.
    using Group = BoardKernel::Group;
    using GroupList = BoardKernel::Groups;

    PuyoManager();
    virtual ~PuyoManager();
    PuyoManager(const PuyoManager&) = delete;
    PuyoManager& operator=(const PuyoManager&) = delete;

    virtual void update(float dt);
    virtual void deinit();

    // --- building ------------------------------------------------------------
    void reset();
    // Builds the tiles of the stage stored as selected; no gems yet.
    void initGameBoard(engine::Node* gameLayer);
    void initGameBoard(engine::Node* gameLayer, int stage);
    void initBoardBG();
    void initBoardBG(int stage);
    void initBoardBG(const StageLayout& layout);
    void randomizePuyoTypeArray();
    [[nodiscard]] int randomizeType();

    // --- queries -------------------------------------------------------------
    // The cell queries run for every cell several times a frame: defined
    // here, so that they inline into the scans.
    [[nodiscard]] Puyo* getObject(int i, int j) const {
        return isOnBoard(i, j) ? puyos[i][j].get() : nullptr;
    }
    [[nodiscard]] Puyo* getObjectByXY(int px, int py) const;
    [[nodiscard]] Board* getBoardTile(int i, int j) const {
        return isOnBoard(i, j) ? boards[i][j].get() : nullptr;
    }
    [[nodiscard]] Board* getOverlay(int i, int j) const {
        return isOnBoard(i, j) ? overlays[i][j].get() : nullptr;
    }
    [[nodiscard]] bool isBoardAvailableByIJ(int i, int j) const { return !getOverlay(i, j); }
    [[nodiscard]] bool isGrid(int i, int j) const {
        const Board* base = getBoardTile(i, j);
        return base && base->type != Board::typeRock && !hasBlockingOverlay(i, j);
    }
    [[nodiscard]] bool needCheckCombination() const;
    [[nodiscard]] bool checkAllPuyoInPosition() const;
    [[nodiscard]] bool isReadyToEnd() const;
    [[nodiscard]] bool isAnyBoardEmpty() const;
    // Every gem can be selected and none falls, every playable cell holds
    // one: isReadyToEnd and checkAllPuyoInPosition with every gem at rest,
    // answered from what the last tick saw and what changed since.
    [[nodiscard]] bool isSettled() const;
    // The runner's dump: top row (j = 7) first, column 0 leftmost.
    // Gems: '0'–'5' plain colour, 'M' multi, 'T' time, 'H' horizontal,
    // 'V' vertical, '*' breaking, '.' none. Tiles: the tile type, an overlay
    // shown instead of the base tile ('.' before the board is built).
    [[nodiscard]] std::array<std::string, boardSize> boardRows() const;
    [[nodiscard]] std::array<std::string, boardSize> tileRows() const;

    // --- swaps ---------------------------------------------------------------
    [[nodiscard]] bool canSwapPuyo(const Puyo* a, const Puyo* b) const;
    void swapPuyo(Puyo* a, Puyo* b);
    bool doSwapPuyo(Puyo* a, Puyo* b);
    void processSwapGem();

    // --- lines ---------------------------------------------------------------
    // Would a gem of `colour` at (i, j) stand in a line of 3? (xi, xj) is a
    // cell that does not count ((-1, -1): none); anyState counts moving gems.
    [[nodiscard]] bool hasHorizontalCombination(int i, int j, int colour, int xi, int xj,
                                                bool anyState) const;
    [[nodiscard]] bool hasVerticalCombination(int i, int j, int colour, int xi, int xj,
                                              bool anyState) const;
    [[nodiscard]] bool hasCombination(int i, int j, int colour, int xi, int xj,
                                      bool anyState) const;
    void processCheckCombination();
    // Merges groups that share a gem, then drops groups of 2 or fewer.
    static void check(GroupList& list) { BoardKernel::merge(list); }
    [[nodiscard]] static bool compare(const Group& a, const Group& b) {
        return BoardKernel::share(a, b);
    }
    // What the gems and tiles show, for the rules: a gem rests when it can be
    // selected and combines when it can take part in a board check.
    // `inMotion`, when given: some gem falls, breaks or travels.
    void loadKernel(BoardKernel& kernel, bool* inMotion = nullptr) const;
    // The same, kept as the gems and tiles change: only what changed since
    // the last look is read.
    [[nodiscard]] const BoardKernel& kernel() const { return keptKernel(); }

    // --- refill --------------------------------------------------------------
    void fillPuyo(int i, bool fresh);

    // --- tiles and moai ------------------------------------------------------
    // The tile hit under a breaking gem.
    void hitBoard(int i, int j);
    void checkPuyoAround(int i, int j);
    void checkPuyoAroundForSpecial(int i, int j);
    // Wakes the moai on and around (i, j) that are not waking yet; a special
    // gem's effect leaves pre-moai asleep.
    void wakeMoaiAround(int i, int j, bool preMoaiToo);
    // Removes moai whose breaking has ended and turns finished pre-moai into
    // moai.
    void updateOverlays();

    // --- special gems --------------------------------------------------------
    void useSpecialPuyo(int i, int j);
    void same(int i, int j);
    void horizontal(int i, int j);
    void verital(int i, int j);
    // A line gem's effect on its row or its column: every gem of the line
    // breaks, a moai in it wakes instead.
    void fireLine(int i, int j, bool alongRow);

    // --- move check and reshuffle --------------------------------------------
    // The full check, run afresh.
    [[nodiscard]] bool findFirstCombination() const;
    void clearAllPuyos();
    // The board's own move check keeps the answer of findFirstCombination
    // until a gem or tile changes (GameObject::changeCount): the answer while
    // it still stands, none once anything it read may have changed.
    [[nodiscard]] std::optional<bool> keptMovesLeft() const;
    // What kernel() would show, read beside the kept state without bringing
    // it up to date: a look from outside leaves the board's reads as play
    // makes them. `inMotion` as loadKernel's.
    [[nodiscard]] BoardKernel peekKernel(bool* inMotion = nullptr) const;
    // The cells the next frame's tick looks at: every gem it ticks or asks
    // what it wants lies in `visits`; `sparkling` holds the gems whose
    // sparkle it follows.
    struct TickCells {
        BoardKernel::Mask visits = 0;
        BoardKernel::Mask sparkling = 0;
    };
    [[nodiscard]] TickCells nextTickCells() const;

    void hideAllPuyo();
    void showAllPuyo();

    // --- the board's counters and settings -----------------------------------
    [[nodiscard]] engine::Node* getLayer() const { return layer; }
    // Where the sprites of gems put by hand go, for a board built without
    // initGameBoard.
    void setLayer(engine::Node* gameLayer) { layer = gameLayer; }
    [[nodiscard]] float getRefillDelay() const { return refillDelay; }
    void setRefillDelay(float seconds) { refillDelay = seconds; }
    [[nodiscard]] int getGameMode() const { return gameMode; }
    [[nodiscard]] int getDirtyCount() const { return dirtyCount; }
    [[nodiscard]] int getBreakCounter() const { return breakCounter; }
    void setBreakCounter(int count) { breakCounter = count; }
    // The colours in play, in place of randomizePuyoTypeArray's shuffle.
    [[nodiscard]] const std::array<int, 6>& getPuyoTypes() const { return puyoTypes; }
    void setPuyoTypes(const std::array<int, 6>& types) { puyoTypes = types; }
    [[nodiscard]] int getLockThreshold() const { return lockThreshold; }
    [[nodiscard]] bool isLocksActive() const { return locksActive; }
    void setLocksActive(bool active) { locksActive = active; }
    [[nodiscard]] int getSpawnCount() const { return spawnCount; }
    [[nodiscard]] bool isFreshFill() const { return freshFill; }
    void setFreshFill(bool fresh) { freshFill = fresh; }

    // --- gems put by hand -----------------------------------------------------
    // A board set out by a caller rather than by the refill; the kept kernel
    // and tick find the change by the gem's address. `gem` may be empty.
    Puyo* placePuyo(int i, int j, std::unique_ptr<Puyo> gem);
    [[nodiscard]] std::unique_ptr<Puyo> takePuyo(int i, int j);

private:
    engine::Node* layer = nullptr;
    std::unique_ptr<Puyo> puyos[boardSize][boardSize];
    std::unique_ptr<Board> boards[boardSize][boardSize];
    std::unique_ptr<Board> overlays[boardSize][boardSize];
    float refillDelay = 0.0f;
    int gameMode = 0;
    int dirtyCount = 0;
    int breakCounter = 0;
    std::array<int, 6> puyoTypes{};
    int lockThreshold = 0;
    bool locksActive = false;
    int spawnCount = 0;
    bool freshFill = false;
    bool idleReady = true;
    float idleTimer = 0.0f;

    [[nodiscard]] static constexpr bool isOnBoard(int i, int j) {
        return i >= 0 && i < boardSize && j >= 0 && j < boardSize;
    }
    [[nodiscard]] bool hasBlockingOverlay(int i, int j) const {
        const Board* overlay = getOverlay(i, j);
        return overlay && overlay->isMoaiKind();
    }
    // findFirstCombination, kept while nothing it reads has changed;
    // `knownInMotion`: a gem is known to fall, break or travel.
    [[nodiscard]] bool movesLeft(bool knownInMotion);
    // The kept answer was found at the change count now in force.
    [[nodiscard]] bool movesLeftStands() const;
    [[nodiscard]] bool hasLine(int i, int j, int colour, int xi, int xj, bool anyState,
                               bool alongRow) const;
    void readGameMode();
    void buildCell(int i, int j, char digit);
    void spawnPuyo(int i, int j, int spawnRow, bool fresh);
    // What a frame's tick saw of the gems it left on the board.
    struct TickSummary {
        bool swapArrived = false; // some gem ended its swap travel
        bool checkWanted = false; // some gem at rest wants the board check
        bool inMotion = false;    // some gem falls, breaks or travels
        bool ticked = false;      // some gem was not idle
    };
    // `gridAsTickLeft`: whether the grid holds what the last tick left, when
    // the frame has just compared.
    TickSummary tickPuyos(float dt, std::optional<bool> gridAsTickLeft);
    // A gem the tick finds idle, counted by what it wants.
    static void noteIdle(const Puyo& gem, BoardKernel::Mask b, TickSummary& seen,
                         BoardKernel::Mask& active, BoardKernel::Mask& unsettled);
    // The cells whose gem is not the one `seen` holds for them, and of those
    // the ones that hold a gem now; `seen` is brought up to date.
    struct AddressChanges {
        BoardKernel::Mask changed = 0;
        BoardKernel::Mask filled = 0;
    };
    AddressChanges readAddresses(std::array<const Puyo*, BoardKernel::cellCount>& seen) const;
    // The frame of a board that has not changed since it came to rest.
    TickSummary tickSparkling();
    bool stillSparkling(Puyo& gem);
    // fillPuyo; true when the column had an empty cell.
    bool fillColumn(int i, bool fresh);
    void runIdleSparkle(float dt);
    void finishSwapOf(Puyo& a);
    void breakGroups(BoardKernel::Mask swapped);
    void breakGroup(const Group& group, int number, bool horizontalFound,
                    BoardKernel::Mask swapped);
    void makeSpecialPuyo(Puyo& gem, int groupSize, bool horizontalFound);
    // The board check, or the move check when no gem wants one.
    void checkBoard(bool gemsToCheck, bool knownInMotion);
    void runMoveCheck(bool knownInMotion);
    void effectBreak(Puyo& gem, int i, int j);
    void lineBreak(int i, int j);

    // Reused by every board check so that checking allocates nothing.
    std::unique_ptr<GroupList> m_groups;
    // What the tiles show the rules, gathered again once a tile changes.
    [[nodiscard]] const BoardKernel::Tiles& kernelTiles() const;
    mutable BoardKernel::Tiles m_tiles;
    mutable bool m_tilesStale = true;

    // What the rules read of the gems, kept as they change: a gem marks its
    // cell in m_marks (Puyo::watch), a cell whose gem is not the one last
    // seen there is read again too, and only those are read.
    struct KeptGems {
        BoardKernel::Gems gems; // as loadKernel gathers them
        BoardKernel kernel;
        BoardKernel::Mask moving = 0; // gems that fall, break or travel
        std::array<const Puyo*, BoardKernel::cellCount> seen{};
    };
    // The kept masks of the gems, held in locals while the cells are read.
    struct GemMasks {
        BoardKernel::Mask gems, special, resting, combinable, moving;
    };
    // The gem of `cell` into the kept gems.
    static void readGem(const Puyo& gem, int cell, BoardKernel::Gems& g, GemMasks& m);
    // The kept kernel brought up to date; `inMotion` as loadKernel's.
    [[nodiscard]] const BoardKernel& keptKernel(bool* inMotion = nullptr) const;
    // `watch`: the gems read are told to mark m_marks from now on, and the
    // marks read are cleared.
    void catchUp(KeptGems& kept, bool watch) const;
    void resetKept();
    // isSettled as a look at every gem answers it.
    [[nodiscard]] bool settledByScan() const;
    // At rest, a gem is in position and not breaking.
    [[nodiscard]] static bool notSettled(const Puyo& gem) {
        return !gem.canSelect() || gem.falling;
    }
    mutable KeptGems m_kept;
    mutable Puyo::Marks m_marks;
    // The tick visits only the gems that were not quiet in the last one, the
    // ones marked since and the ones not last seen in their cells.
    BoardKernel::Mask m_active = 0;
    // The grid as the last tick left it, and the cells it held gems in.
    std::array<const Puyo*, BoardKernel::cellCount> m_tickSeen{};
    BoardKernel::Mask m_tickGems = 0;
    // Of those, the gems not at rest (isSettled) when the tick last looked.
    BoardKernel::Mask m_unsettled = 0;
    // Does the grid hold exactly the gems of `seen`, cell by cell?
    [[nodiscard]] bool gridIs(const std::array<const Puyo*, BoardKernel::cellCount>& seen) const;
    // gridIs(m_tickSeen), asked in several steps of every frame: the grid
    // has no writes since the two were last found equal, or is compared.
    // A gem may be made at the address of one just destroyed, so a write
    // counts even when the bytes come out the same.
    [[nodiscard]] bool tickSeenIsGrid() const;
    static constexpr std::uint64_t kNotSeen = ~std::uint64_t{0};
    std::uint64_t m_gridWrites = 0;                // every write of a cell of the grid
    mutable std::uint64_t m_tickSeenAt = kNotSeen; // m_gridWrites when they were equal

    // The board came to rest at this change count: every cell filled, every
    // gem idle and wanting nothing, no moai waking.
    bool m_atRest = false;
    std::uint64_t m_atRestAt = 0;
    BoardKernel::Mask m_sparkling = 0; // gems whose sparkle may still run
    // Some moai wakes or was left to finish; otherwise overlays are looked
    // at only once a moai starts waking.
    bool m_overlaysBusy = true;
    std::uint64_t m_overlayWakesSeen = 0;
    bool m_movesLeft = true;
    bool m_movesLeftKnown = false;
    std::uint64_t m_movesLeftAt = 0; // the change count it was found at
};
