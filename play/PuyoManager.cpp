// The board manager.
//
// [SECTION] helpers
// [SECTION] lifecycle and building
// [SECTION] per-frame step
// [SECTION] queries and the runner's dump
// [SECTION] swaps
// [SECTION] line test
// [SECTION] board check and merging
// [SECTION] refill
// [SECTION] tiles and moai
// [SECTION] special gems
// [SECTION] move check and reshuffle

#include "play/PuyoManager.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "engine/Node.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "play/GameScene.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"

// [SECTION] helpers ----------------------------------------------------------

namespace {

constexpr int N = PuyoManager::boardSize;
constexpr int supportedGameMode = 2;
// Each gem broken by a line or by a special gem's effect raises breakCounter, but only breakGroup
// compares it with this number and turns a gem into a time gem.
constexpr int breaksPerTimeGem = 80;
// The pause is counted only while no gem sparkles, because runIdleSparkle leaves idleTimer alone
// as long as idleReady is false.
constexpr float idleInterval = 0.8f;

constexpr const char* soundSwap = "sounds/S232-58.mp3";
constexpr const char* soundSwapBack = "sounds/S232-92.mp3";
constexpr const char* soundLine = "sounds/S231-74.mp3";
constexpr const char* soundSpecialMade = "sounds/S172-60.mp3";
constexpr const char* soundMulti = "sounds/S101-0706.mp3";
constexpr const char* soundLineGem = "sounds/S231-51.mp3";

// The four orthogonal neighbours, after the cell itself.
constexpr int aroundDi[] = {0, 1, -1, 0, 0};
// Read in pairs with aroundDi by the same index: (0,0), (1,0), (-1,0), (0,1), (0,-1). Both tables
// must keep the same length and order, and the loop in wakeMoaiAround runs over exactly these five
// entries.
constexpr int aroundDj[] = {0, 0, 0, 1, -1};

// The columns lie evenly around the centre: column 0 is 280 units left of it and column 7 is 280
// units right of it.
float cellX(int i) {
    return Util::POINT_CENTER.x - 280.0f + 80.0f * static_cast<float>(i);
}

// Row 0 is the lowest, at 137, and row 7 lies at 137 + 567 = 704. The step of 81 matches the one
// in Puyo::setPosByIJ, which places new gems above the board.
float cellY(int j) {
    return 137.0f + 81.0f * static_cast<float>(j);
}

// The callers in this code test the result for null, so without a scene the board still breaks,
// fires and refills gems; only the score, help, time and ending calls are left out.
GameScene* scene() {
    return GameScene::getInstance();
}

// Breaking wins over the special kind, and the kind wins over the colour. A special gem of colour
// 3 prints its letter, not 3, and a breaking one prints the star whatever it is.
char gemCode(const Puyo& gem) {
    if (gem.isBreaking())
        return '*';
    switch (gem.specialKind) {
    case Puyo::kindMulti:
        return 'M';
    case Puyo::kindTime:
        return 'T';
    case Puyo::kindHorizontal:
        return 'H';
    case Puyo::kindVertical:
        return 'V';
    default:
        break;
    }
    if (gem.type >= 0 && gem.type <= 9)
        return static_cast<char>('0' + gem.type);
    return '?';
}

char tileCode(const Board* tile) {
    if (!tile || tile->type < 0 || tile->type > 9)
        return '.';
    return static_cast<char>('0' + tile->type);
}

} // namespace

// [SECTION] lifecycle and building --------------------------------------------

PuyoManager::PuyoManager() : m_groups(std::make_unique<GroupList>()) {
    resetKept();
}

// The gems are destroyed here, in the destructor's body, while every member still exists. A
// watched gem writes to m_marks from its own destructor, so m_marks must outlive it.
PuyoManager::~PuyoManager() {
    reset();
}

void PuyoManager::deinit() {
    reset();
}

void PuyoManager::reset() {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            if (puyos[i][j]) {
                // The actions are stopped and the sprite taken out while the gem still holds them;
                // the reset below then drops the gem itself.
                puyos[i][j]->stopActions();
                puyos[i][j]->removeSprite();
            }
            puyos[i][j].reset();
            ++m_gridWrites;
            boards[i][j].reset();
            overlays[i][j].reset();
        }
    }
    // The gems' destructors marked their cells; every cell is empty now.
    resetKept();
    // Besides the empty grid, the flags are set so that the next frame does its full work:
    // m_atRest false prevents the short path, and m_overlaysBusy true makes updateOverlays walk
    // the overlays even if the wake count has not moved.
    freshFill = true;
    layer = nullptr;
    m_movesLeftKnown = false;
    m_atRest = false;
    m_overlaysBusy = true;
    m_tilesStale = true;
    m_sparkling = 0;
    idleReady = true;
    spawnCount = 0;
    refillDelay = 0.0f;
    dirtyCount = 0;
    breakCounter = 0;
    lockThreshold = 0;
    // A board built again after a reset must not start with its columns
    // locked.
    locksActive = false;
}

void PuyoManager::initGameBoard(engine::Node* gameLayer) {
    initGameBoard(gameLayer, Util::selectedStage());
}

void PuyoManager::initGameBoard(engine::Node* gameLayer, int stage) {
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
        "3.game/objects/tellumbo_game.plist");
    // reset() sets layer to null, so the new layer is stored after it, and before initBoardBG,
    // whose tiles are attached to it. The picture frames are loaded ahead of all this because
    // building a cell already creates sprites.
    reset();
    readGameMode();
    layer = gameLayer;
    initBoardBG(stage);
    randomizePuyoTypeArray();
}

void PuyoManager::readGameMode() {
    gameMode = UserEncryptionUtil::getIntegerForKey(
        engine::KeyValueStore::getInstance(), "KEY_GAMEMODE", "KEY_GAMEMODE", supportedGameMode);
    if (gameMode == supportedGameMode)
        return;
    // Nothing writes the key; the other modes were never playable.
    engine::Log::print("KEY_GAMEMODE %d is not supported, playing mode %d", gameMode,
                       supportedGameMode);
    // Replaced only after the log line, which has to print the value that was read.
    gameMode = supportedGameMode;
}

void PuyoManager::initBoardBG() {
    initBoardBG(Util::selectedStage());
}

void PuyoManager::initBoardBG(int stage) {
    if (stage < 1 || stage > stageCount) {
        engine::Log::print("stage %d has no layout, building stage 1", stage);
        stage = 1;
    }
    initBoardBG(stageLayout(stage));
}

// The layout is written from top to bottom while j grows upwards, so text row 0 becomes j = 7 and
// text row 7 becomes j = 0. buildCell adds to dirtyCount and lockThreshold without clearing them,
// so a board that is built again needs reset() first.
void PuyoManager::initBoardBG(const StageLayout& layout) {
    for (int r = 0; r < N; ++r) {
        for (int i = 0; i < N; ++i)
            buildCell(i, N - 1 - r, layout[static_cast<std::size_t>(r)][i]);
    }
    freshFill = true;
}

// Turns one layout digit into a base tile and, for the two moai kinds, an overlay lying on top of
// it. It also feeds the two totals: dirtyCount, which hitBoard counts down, and lockThreshold,
// which spawnPuyo compares with its count of new gems.
void PuyoManager::buildCell(int i, int j, char digit) {
    m_tilesStale = true;
    const int d = digit - '0';
    const float px = cellX(i);
    const float py = cellY(j);
    boards[i][j] = std::make_unique<Board>();
    Board& base = *boards[i][j];
    // A moai cell is two tiles in one place. The overlay takes the moai digit, and the base below
    // it starts as a dirty tile, which is what remains once the overlay has been removed.
    const bool moai = d == Board::typeMoai || d == Board::typePreMoai;
    if (moai) {
        overlays[i][j] = std::make_unique<Board>();
        Board& overlay = *overlays[i][j];
        overlay.createSpriteWithHP(d);
        overlay.addSpriteTo(layer, Util::LAYER_UI + 1);
        overlay.setPosition(px, py);
    }
    base.createSpriteWithHP(moai ? Board::typeDirty : d);
    base.addSpriteTo(layer, Util::LAYER_UI);
    base.setPosition(px, py);
    switch (d) {
    case Board::typeClean:
        base.setHP(0);
        // Every open tile adds two, while moai and rock cells add nothing. With 50 open tiles the
        // threshold is 100, so the columns lock at the hundredth new gem.
        lockThreshold += 2;
        break;
    case Board::typeHalfDirty:
    case Board::typeDirty:
        // For these two types the layout digit doubles as the number of hits the tile still needs.
        base.setHP(d);
        ++dirtyCount;
        lockThreshold += 2;
        break;
    case Board::typeMoai:
    case Board::typePreMoai:
        base.setHP(2);
        ++dirtyCount;
        break;
    default: // rock
        break;
    }
}

// Shuffles the numbers 1 to 6 by twenty random swaps; a swap of a place with itself does no harm.
// Only the first five places are ever drawn from, so the shuffle decides which colour stays out of
// this board.
void PuyoManager::randomizePuyoTypeArray() {
    puyoTypes = {1, 2, 3, 4, 5, 6};
    for (int n = 0; n < 20; ++n) {
        const auto a = static_cast<std::size_t>(lrand48() % 6);
        const auto b = static_cast<std::size_t>(lrand48() % 6);
        std::swap(puyoTypes[a], puyoTypes[b]);
    }
}

// Draws one of the five colours in play and turns the stored 1 to 6 into 0 to 5. With puyoTypes =
// {3, 6, 1, 5, 2, 4} it can give 2, 5, 0, 4 or 1, but never 3.
int PuyoManager::randomizeType() {
    const auto k = static_cast<std::size_t>(lrand48() % 5);
    return puyoTypes[k] - 1;
}

// [SECTION] per-frame step -----------------------------------------------------

void PuyoManager::update(float dt) {
    // Assumed true anew in each frame; the tick takes it back through stillSparkling if it meets a
    // sparkling gem, and runIdleSparkle reads it afterwards. The order of these three steps
    // therefore matters.
    idleReady = true;
    // While the delay runs no column is filled. The frame in which it reaches zero already
    // refills, since the test further down sees the clamped value.
    if (refillDelay > 0.0f) {
        refillDelay -= dt;
        if (refillDelay <= 0.0f)
            refillDelay = 0.0f;
    }
    // Nothing has changed since a frame that found every cell filled and
    // every gem resting, wanting nothing: only the sparkling gems have
    // anything to tell.
    const bool unchanged = m_atRest && GameObject::changeCount() == m_atRestAt;
    // Starts true in a changed frame, so that a frame whose refill is still being delayed is not
    // taken for one at rest. It becomes false only when the columns have really been looked at.
    bool holes = !unchanged;
    std::optional<bool> gridAsTickLeft;
    if (refillDelay <= 0.0f && !unchanged) {
        // Every column sees the value from before the first new gem. A full
        // column has nothing to do; while the grid is as the last tick left
        // it, its cells tell which columns are full.
        const bool fresh = freshFill;
        // If the grid is as the last tick left it, the holes are the grid's cells without a bit in
        // m_tickGems. Otherwise all bits are set, every column is visited, and fillColumn finds
        // out for itself.
        const bool same = tickSeenIsGrid();
        const BoardKernel::Mask empty =
            same ? kernelTiles().grid() & ~m_tickGems : ~BoardKernel::Mask{0};
        holes = false;
        bool filling = false;
        // Columns in ascending order, as the refill's random draws expect;
        // only the ones with a hole are visited.
        constexpr BoardKernel::Mask column = 0xffU;
        for (BoardKernel::Mask left = empty; left;) {
            // The lowest set bit names the column, and the whole column is then struck out. Holes
            // at bits 10 and 13 both belong to column 1, so its mask of bits 8 to 15 removes both
            // and the column is filled once.
            const int i = std::countr_zero(left) / N;
            left &= ~(column << (i * N));
            filling = true;
            // The call stands on the left of the || on purpose: the other way round, the first
            // column with a hole would keep all later ones from being filled.
            holes = fillColumn(i, fresh) || holes;
        }
        // Without a column filled the grid is as it was a moment ago.
        if (!filling)
            gridAsTickLeft = same;
    }
    // If no column was filled, the earlier comparison of the grid is handed on to save a second
    // one. After a fill the optional is empty and tickPuyos compares afresh.
    const TickSummary seen = unchanged ? tickSparkling() : tickPuyos(dt, gridAsTickLeft);
    if (m_overlaysBusy || m_overlayWakesSeen != Board::wakeCount())
        updateOverlays();
    runIdleSparkle(dt);
    m_atRest = !holes && !seen.ticked && !seen.swapArrived && !seen.checkWanted && !seen.inMotion &&
               !m_overlaysBusy;
    // Read before the swaps and the board check below. Whatever they change moves the count on, so
    // the next frame cannot take the short path with an outdated verdict.
    m_atRestAt = GameObject::changeCount();
    // Neither step changes what the tick saw of the gems, so its summary
    // spares their scans; a swap that arrived changes it, and is looked at
    // afresh.
    if (seen.swapArrived)
        processSwapGem();
    const bool gemsToCheck = seen.swapArrived ? needCheckCombination() : seen.checkWanted;
    // False for motion means only that nothing is known, not that the board is still. After a swap
    // arrived the summary is out of date, so movesLeft has to look at the gems itself.
    checkBoard(gemsToCheck, !seen.swapArrived && seen.inMotion);
}

// Only a sparkling gem has anything to learn from its actions (the look-up
// is the dearest part of a gem's frame); false once it has stopped.
bool PuyoManager::stillSparkling(Puyo& gem) {
    // The picture of a special gem runs a RepeatForever action. Counting it here would hold
    // idleReady false for as long as the gem exists, and no round of sparkling could start.
    if (gem.isSpecial() || !gem.idleAnimating)
        return false;
    const bool running = gem.gemSprite && gem.gemSprite->getNumberOfRunningActions() > 0;
    if (!running) {
        gem.idleAnimating = false;
        return false;
    }
    idleReady = false;
    return true;
}

// Inlined into the loop, so that the masks stay in registers.
[[gnu::always_inline]] inline void PuyoManager::noteIdle(const Puyo& gem, BoardKernel::Mask b,
                                                         TickSummary& seen,
                                                         BoardKernel::Mask& active,
                                                         BoardKernel::Mask& unsettled) {
    // Its tick would change nothing; neither swapping, falling nor breaking,
    // it counts only by what it wants.
    const bool wantsCheck = gem.needCheck && gem.canSelect();
    // isIdle() does not look at swapSpeed, so a gem resting with a speed above zero comes here and
    // still counts as moving, in agreement with what readGem and loadKernel make of it.
    const bool travels = gem.swapSpeed > 0.0f;
    seen.checkWanted = seen.checkWanted || wantsCheck;
    seen.inMotion = seen.inMotion || travels;
    // A gem that wants something stays in the active set, because it may not mark itself again and
    // yet its wish has to appear in every frame's summary until it is served.
    active |= wantsCheck || travels ? b : 0;
    unsettled = notSettled(gem) ? unsettled | b : unsettled & ~b;
}

// Compares the grid with the remembered pointers and brings these up to date in the same pass, so
// each difference is reported once. A cell that was emptied is in changed but not in filled. A new
// gem at its predecessor's address looks the same here; the predecessor's destructor marks the
// cell for that case.
PuyoManager::AddressChanges
PuyoManager::readAddresses(std::array<const Puyo*, BoardKernel::cellCount>& seen) const {
    AddressChanges moved;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const int cell = BoardKernel::cellOf(i, j);
            const Puyo* gem = puyos[i][j].get();
            const Puyo*& last = seen[static_cast<std::size_t>(cell)];
            if (gem == last)
                continue;
            last = gem;
            moved.changed |= BoardKernel::bit(cell);
            moved.filled |= gem ? BoardKernel::bit(cell) : 0;
        }
    }
    return moved;
}

// Runs one frame for the cells that may need it: those active after the last tick, those marked
// since, those whose pointer changed, and the sparkling ones. The summary it returns replaces full
// scans in update, so each way a gem can want a check or be in motion has to be noted here.
PuyoManager::TickSummary PuyoManager::tickPuyos(float dt, std::optional<bool> gridAsTickLeft) {
    TickSummary seen;
    BoardKernel::Mask visit = m_active | m_marks.tick;
    // Cleared before the loop, not after it. A moving gem marks its cell during its own tick, and
    // those marks belong to the next frame.
    m_marks.tick = 0;
    // Kept in locals through the loops: nothing a gem does reaches them.
    BoardKernel::Mask tickGems = m_tickGems;
    BoardKernel::Mask sparkling = m_sparkling;
    BoardKernel::Mask unsettled = m_unsettled;
    if (!(gridAsTickLeft ? *gridAsTickLeft : tickSeenIsGrid())) {
        const AddressChanges moved = readAddresses(m_tickSeen);
        m_tickSeenAt = m_gridWrites;
        visit |= moved.changed;
        // First every changed cell loses its bit, then the ones that hold a gem get it back. An
        // emptied cell thus ends without a bit, and a gem exchanged for another keeps one.
        tickGems = (tickGems & ~moved.changed) | moved.filled;
    }
    // In the order of the cells, as a walk of every gem would take them:
    // a quiet gem would only have told what it wants, and wants nothing.
    BoardKernel::Mask active = 0;
    // The expression left & (left - 1) drops the lowest set bit, so 1010 becomes 1000 and then 0.
    // The loop takes the cells in ascending order and ends after as many rounds as there are bits.
    for (BoardKernel::Mask left = visit | sparkling; left; left &= left - 1) {
        const int cell = std::countr_zero(left);
        const BoardKernel::Mask b = BoardKernel::bit(cell);
        const int i = cell / N;
        const int j = cell % N;
        Puyo* gem = puyos[i][j].get();
        if (!gem) {
            sparkling &= ~b;
            unsettled &= ~b;
            continue;
        }
        sparkling = stillSparkling(*gem) ? sparkling | b : sparkling & ~b;
        // A cell visited only for its sparkle is done here: its gem has not changed since the last
        // tick, so its bits in the other masks still hold.
        if (!(visit & b))
            continue;
        // Also a new gem at the address of the one it replaced.
        gem->watch(&m_marks, cell);
        if (gem->isIdle()) {
            noteIdle(*gem, b, seen, active, unsettled);
            continue;
        }
        seen.ticked = true;
        // True means that the breaking time has run out and the sprite is gone, and that the gem
        // must be deleted here. This is where a broken gem leaves the grid; combine() only starts
        // its timer, so references to gems stay valid while groups and effects are being worked
        // through.
        if (gem->tick(dt)) {
            puyos[i][j].reset();
            ++m_gridWrites;
            // The remembered pointer is emptied along with the cell. The write count has moved on,
            // but the comparison in tickSeenIsGrid then still finds both alike, and the next
            // frame's refill can use the masks.
            m_tickSeen[static_cast<std::size_t>(cell)] = nullptr;
            tickGems &= ~b;
            unsettled &= ~b;
            continue;
        }
        // A ticked gem is visited once more even if it has just landed: processFall clears its
        // falling flag only in the frame after the one that reached the target.
        active |= b;
        unsettled = notSettled(*gem) ? unsettled | b : unsettled & ~b;
        seen.swapArrived = seen.swapArrived || gem->isSwapFinished();
        seen.checkWanted = seen.checkWanted || (gem->needCheck && gem->canSelect());
        seen.inMotion = seen.inMotion || gem->falling || gem->isBreaking() || gem->swapSpeed > 0.0f;
    }
    m_active = active;
    m_tickGems = tickGems;
    m_unsettled = unsettled;
    m_sparkling = sparkling;
    return seen;
}

// Asks the cheap question first: an unchanged write count proves an unchanged grid. If the count
// moved, the pointers are compared, and a match is remembered so that the next question is cheap
// again. Code that writes to puyos must therefore raise m_gridWrites.
bool PuyoManager::tickSeenIsGrid() const {
    if (m_tickSeenAt == m_gridWrites)
        return true;
    if (!gridIs(m_tickSeen))
        return false;
    m_tickSeenAt = m_gridWrites;
    return true;
}

bool PuyoManager::gridIs(const std::array<const Puyo*, BoardKernel::cellCount>& seen) const {
    // A unique_ptr holds its pointer and nothing else; comparing the bytes
    // lets the library compare the 64 cells at once.
    static_assert(sizeof(puyos) == sizeof(seen));
    // This works because cells are numbered as the grid lies in memory: puyos[2][3] is compared
    // with seen[19].
    return std::memcmp(static_cast<const void*>(puyos), seen.data(), sizeof(seen)) == 0;
}

// Tells which cells the next tick would visit without taking anything from it: the marks are not
// cleared and the remembered pointers not updated, so asking does not alter the coming frame.
PuyoManager::TickCells PuyoManager::nextTickCells() const {
    TickCells cells{m_active | m_marks.tick, m_sparkling};
    for (int cell = 0; cell < BoardKernel::cellCount; ++cell) {
        if (puyos[cell / N][cell % N].get() != m_tickSeen[static_cast<std::size_t>(cell)])
            cells.visits |= BoardKernel::bit(cell);
    }
    return cells;
}

// The tick of a frame in which nothing changed. Sparkling gems are still watched because starting
// or ending a sparkle raises no change count, and stillSparkling has to hold back the next round.
// The loop walks a copy of the mask, so bits can be removed from m_sparkling on the way.
PuyoManager::TickSummary PuyoManager::tickSparkling() {
    for (BoardKernel::Mask left = m_sparkling; left; left &= left - 1) {
        const int cell = std::countr_zero(left);
        Puyo* gem = puyos[cell / N][cell % N].get();
        if (!gem || !stillSparkling(*gem))
            m_sparkling &= ~BoardKernel::bit(cell);
    }
    return {};
}

void PuyoManager::runIdleSparkle(float dt) {
    if (!idleReady)
        return;
    if (idleTimer < idleInterval) {
        idleTimer += dt;
        return;
    }
    idleTimer = 0.0f;
    // Drawn from the same five places as the gems' colours, and from the same random sequence. One
    // draw more or fewer here shifts the colours of all later refills.
    const int colour = puyoTypes[static_cast<std::size_t>(lrand48() % 5)] - 1;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* gem = puyos[i][j].get();
            if (gem && gem->type == colour && !gem->isSpecial() && gem->breakTimer == 0.0f) {
                gem->playNormalAnimation();
                // playNormalAnimation marks nothing, so the cell is entered by hand. Otherwise no
                // tick would look at this gem, and a new round could start before this one has
                // finished.
                m_sparkling |= BoardKernel::bit(BoardKernel::cellOf(i, j));
            }
        }
    }
}

// [SECTION] queries and the runner's dump ---------------------------------------

Puyo* PuyoManager::getObjectByXY(int px, int py) const {
    const auto fx = static_cast<float>(px);
    const auto fy = static_cast<float>(py);
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* gem = puyos[i][j].get();
            if (!gem || !gem->canSelect())
                continue;
            // The box is 106 wide while columns stand only 80 apart, so neighbouring boxes overlap
            // and the lower column wins. A point 45 right of a gem in column 2 is also 35 left of
            // the one in column 3; the gem in column 2 is returned if it can be selected.
            if (gem->x - 53.0f <= fx && fx <= gem->x + 53.0f && gem->y - 40.0f <= fy &&
                fy <= gem->y + 40.0f)
                return gem;
        }
    }
    return nullptr;
}

bool PuyoManager::needCheckCombination() const {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const Puyo* gem = puyos[i][j].get();
            if (gem && gem->needCheck && gem->canSelect())
                return true;
        }
    }
    return false;
}

// Compares heights only: a gem travelling sideways in a swap still counts as being in position.
bool PuyoManager::checkAllPuyoInPosition() const {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const Puyo* gem = puyos[i][j].get();
            if (gem && gem->y != gem->targetY)
                return false;
        }
    }
    return true;
}

// Answers no while a gem falls or breaks and while a cell waits for its refill. Travelling swaps
// are not looked at here; the move check treats those as motion.
bool PuyoManager::isReadyToEnd() const {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const Puyo* gem = puyos[i][j].get();
            if (gem && (gem->falling || gem->isBreaking()))
                return false;
        }
    }
    return !isAnyBoardEmpty();
}

bool PuyoManager::isSettled() const {
    // The built-in player asks in every frame. The tick knows which of the
    // gems it left are not at rest; only a gem marked since is looked at
    // again, and a grid changed since is looked at whole.
    if (!tickSeenIsGrid())
        return settledByScan();
    if ((kernelTiles().grid() & ~m_tickGems) != 0)
        return false;
    // A local copy, since this query must leave the tick's own record and its marks as they are.
    // The marks are cut down to m_tickGems, which after the test above describes the real grid, so
    // each cell visited below holds a gem.
    BoardKernel::Mask unsettled = m_unsettled;
    for (BoardKernel::Mask left = m_marks.tick & m_tickGems; left; left &= left - 1) {
        const int cell = std::countr_zero(left);
        const BoardKernel::Mask b = BoardKernel::bit(cell);
        unsettled = notSettled(*puyos[cell / N][cell % N]) ? unsettled | b : unsettled & ~b;
    }
    return unsettled == 0;
}

// The slow way to the same answer. An empty cell counts as unsettled only where isGrid says that a
// gem belongs there.
bool PuyoManager::settledByScan() const {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const Puyo* gem = puyos[i][j].get();
            if (!gem) {
                if (isGrid(i, j))
                    return false;
                continue;
            }
            if (notSettled(*gem))
                return false;
        }
    }
    return true;
}

bool PuyoManager::isAnyBoardEmpty() const {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            if (isGrid(i, j) && !puyos[i][j])
                return true;
        }
    }
    return false;
}

std::array<std::string, PuyoManager::boardSize> PuyoManager::boardRows() const {
    std::array<std::string, N> rows;
    for (int r = 0; r < N; ++r) {
        std::string& row = rows[static_cast<std::size_t>(r)];
        row.assign(N, '.');
        for (int i = 0; i < N; ++i) {
            // Text row 0 is the top of the board, as in the stage layouts, hence N - 1 - r.
            if (const Puyo* gem = puyos[i][N - 1 - r].get())
                row[static_cast<std::size_t>(i)] = gemCode(*gem);
        }
    }
    return rows;
}

std::array<std::string, PuyoManager::boardSize> PuyoManager::tileRows() const {
    std::array<std::string, N> rows;
    for (int r = 0; r < N; ++r) {
        std::string& row = rows[static_cast<std::size_t>(r)];
        row.assign(N, '.');
        for (int i = 0; i < N; ++i) {
            const int j = N - 1 - r;
            // An overlay hides its base tile in the dump as well; the base digit appears once the
            // overlay has been removed.
            const Board* shown = overlays[i][j] ? overlays[i][j].get() : boards[i][j].get();
            row[static_cast<std::size_t>(i)] = tileCode(shown);
        }
    }
    return rows;
}

// Touches only the gems present at the time of the call and only their sprites, so falling,
// breaking and checks go on as before.
void PuyoManager::hideAllPuyo() {
    for (auto& column : puyos) {
        for (auto& gem : column) {
            if (gem && gem->sprite)
                gem->sprite->setVisible(false);
        }
    }
}

void PuyoManager::showAllPuyo() {
    for (auto& column : puyos) {
        for (auto& gem : column) {
            if (gem && gem->sprite)
                gem->sprite->setVisible(true);
        }
    }
}

// [SECTION] swaps ------------------------------------------------------------------

bool PuyoManager::canSwapPuyo(const Puyo* a, const Puyo* b) const {
    if (!a || !b)
        return false;
    // Exchanging two plain gems of one colour would leave the board as it was. If either of them
    // is special the swap is allowed even between equal colours.
    if (a->type == b->type && a->specialKind == Puyo::kindNone && b->specialKind == Puyo::kindNone)
        return false;
    if (!isBoardAvailableByIJ(a->i, a->j) || !isBoardAvailableByIJ(b->i, b->j))
        return false;
    if (!a->canSelect() || !b->canSelect())
        return false;
    // Exactly one step along one axis: (3,4) and (4,4) give 1, the diagonal pair (3,4) and (4,5)
    // gives 2, and a gem paired with itself gives 0.
    return std::abs(a->i - b->i) + std::abs(a->j - b->j) == 1;
}

void PuyoManager::swapPuyo(Puyo* a, Puyo* b) {
    // swapTo reads only the other gem's cell and position, which it never
    // changes, so b can read a after a has been sent.
    a->swapTo(*b);
    b->swapTo(*a);
    a->swappedByPlayer = true;
    b->swappedByPlayer = true;
}

// True says only that the gems have set off. Whether the swap stands is decided in processSwapGem
// when they arrive, and without a line they travel back.
bool PuyoManager::doSwapPuyo(Puyo* a, Puyo* b) {
    if (!canSwapPuyo(a, b))
        return false;
    AudioManager::playEff(soundSwap);
    swapPuyo(a, b);
    if (GameScene* gameScene = scene())
        gameScene->resetChainCount();
    return true;
}

// Completes the arrival of a partner whose swap move did not end in the same
// tick as its mate's (rounding can split them by a frame).
void PuyoManager::finishSwapOf(Puyo& a) {
    if (a.swapFinished)
        return;
    a.setIJ(a.swapI, a.swapJ);
    a.setPos(a.swapX, a.swapY);
    a.swapSpeed = 0.0f;
    a.swapFinished = true;
    a.markCell();
}

// Settles swaps whose gems have arrived. Until then the grid still holds both gems in their old
// cells, although their own i and j already name the new ones. A trip back never reaches this
// point, because processMove ends it without setting swapFinished.
void PuyoManager::processSwapGem() {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* a = puyos[i][j].get();
            if (!a || !a->isSwapFinished())
                continue;
            const int ti = a->swapI;
            const int tj = a->swapJ;
            Puyo* b = getObject(ti, tj);
            // The partner must have the mirrored target. A gem held in puyos[3][4] and bound for
            // (4,4) needs a gem in puyos[4][4] that is bound for (3,4).
            if (!b || b == a || b->swapI != i || b->swapJ != j) {
                // No partner to trade places with: go home alone.
                a->swapI = i;
                a->swapJ = j;
                a->swapX = cellX(i);
                a->swapY = cellY(j);
                a->swapSpeed = Puyo::swapStartSpeed;
                a->swapBack = true;
                a->swapFinished = false;
                a->swappedByPlayer = false;
                a->markCell();
                continue;
            }
            finishSwapOf(*b);
            // Asked before the grid changes, trying each gem's colour in the other's cell. With
            // anyState false the two travellers are no members themselves, as they still have a
            // swap target, so a gem's old cell cannot lengthen its own new line.
            if (hasCombination(ti, tj, a->type, -1, -1, false) ||
                hasCombination(i, j, b->type, -1, -1, false)) {
                // Only the owning pointers trade places. The gems stay where they are in memory,
                // so a and b remain valid below.
                puyos[i][j].swap(puyos[ti][tj]);
                ++m_gridWrites;
                GameObject::noteChange();
                for (Puyo* gem : {a, b}) {
                    gem->setPos(gem->swapX, gem->swapY);
                    // Without a swap target both gems are at rest again, and the needCheck set by
                    // swapTo is still on. The check later in the same frame therefore finds the
                    // line they made.
                    gem->swapI = -1;
                    gem->swapJ = -1;
                    gem->swapFinished = false;
                    gem->markCell();
                }
                a->setIJ(ti, tj);
                b->setIJ(i, j);
                continue;
            }
            AudioManager::playEff(soundSwapBack);
            // After arriving, b's i and j name the cell in which the grid still holds a, and the
            // reverse. Sending each to the other's cell thus brings both back to their old places,
            // and puyos needs no change.
            a->swapTo(*b);
            b->swapTo(*a);
            for (Puyo* gem : {a, b}) {
                gem->swapBack = true;
                // Cleared here so the travel back is not taken for a second
                // arrival.
                gem->swapFinished = false;
                gem->swappedByPlayer = false;
                gem->markCell();
            }
        }
    }
}

// [SECTION] line test ------------------------------------------------------------

bool PuyoManager::hasLine(int i, int j, int colour, int xi, int xj, bool anyState,
                          bool alongRow) const {
    // The colour asked about need not be that of the gem in the cell, which is how a swap is tried
    // out beforehand. Still, some gem must stand there, so spawnPuyo fills the cell before it
    // asks. The pair (-1, -1) excludes no cell.
    if (hasBlockingOverlay(i, j) || hasBlockingOverlay(xi, xj) || !getObject(i, j))
        return false;
    // The gems themselves, not a loaded kernel: a refill asks between its
    // new gems.
    const auto member = [&](int ci, int cj) {
        if (ci == xi && cj == xj)
            return false;
        const Puyo* gem = puyos[ci][cj].get();
        // Special gems are never members, whatever colour they carry. Gems that are falling or
        // swapping count only with anyState, which the first fill needs because its neighbours are
        // still on their way down.
        return gem && !gem->isSpecial() && gem->type == colour && (anyState || gem->canSelect()) &&
               !hasBlockingOverlay(ci, cj);
    };
    // One axis: the other one's cells are never members.
    return BoardKernel::lineThrough(
        i, j, [&](int ci, int cj) { return (alongRow ? cj == j : ci == i) && member(ci, cj); });
}

bool PuyoManager::hasHorizontalCombination(int i, int j, int colour, int xi, int xj,
                                           bool anyState) const {
    return hasLine(i, j, colour, xi, xj, anyState, true);
}

bool PuyoManager::hasVerticalCombination(int i, int j, int colour, int xi, int xj,
                                         bool anyState) const {
    return hasLine(i, j, colour, xi, xj, anyState, false);
}

bool PuyoManager::hasCombination(int i, int j, int colour, int xi, int xj, bool anyState) const {
    return hasHorizontalCombination(i, j, colour, xi, xj, anyState) ||
           hasVerticalCombination(i, j, colour, xi, xj, anyState);
}

// [SECTION] board check and merging ------------------------------------------------

void PuyoManager::processCheckCombination() {
    checkBoard(needCheckCombination(), false);
}

// Either looks for lines or for a possible move, never both in one call: as long as a resting gem
// wants its check, the question whether the game is stuck has to wait.
void PuyoManager::checkBoard(bool gemsToCheck, bool knownInMotion) {
    if (!gemsToCheck) {
        runMoveCheck(knownInMotion);
        return;
    }
    BoardKernel::Mask starts = 0;
    // All groups are found from one picture of the board before the first is broken, so breaking
    // one cannot hide another that shares a gem with it.
    keptKernel().findGroups(*m_groups, &starts);
    // Only a group's gems can be the ones the player swapped there.
    BoardKernel::Mask swapped = 0;
    for (int g = 0; g < m_groups->count; ++g) {
        const Group& group = m_groups->groups[static_cast<std::size_t>(g)];
        for (int k = 0; k < group.size; ++k) {
            const int cell = group.at(k);
            if (puyos[cell / N][cell % N]->swappedByPlayer)
                swapped |= BoardKernel::bit(cell);
        }
    }
    breakGroups(swapped);
    // Each gem that could start a run has its check request cleared (the
    // breaking reads none).
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* gem = puyos[i][j].get();
            if (!gem)
                continue;
            // A gem outside starts keeps its request and is looked at by a later check. The mark
            // of the player's swap, in contrast, is cleared for every gem: it counts for a single
            // check.
            if (starts & BoardKernel::bit(BoardKernel::cellOf(i, j)))
                gem->needCheck = false;
            gem->swappedByPlayer = false;
        }
    }
}

void PuyoManager::breakGroups(BoardKernel::Mask swapped) {
    const GroupList& list = *m_groups;
    for (int n = 0; n < list.count; ++n)
        breakGroup(list.groups[static_cast<std::size_t>(n)], n + 1, list.horizontalFound, swapped);
}

void PuyoManager::breakGroup(const Group& group, int number, bool horizontalFound,
                             BoardKernel::Mask swapped) {
    AudioManager::playEff(soundLine);
    for (int k = 0; k < group.size; ++k) {
        const int cell = group.at(k);
        Puyo& gem = *puyos[cell / N][cell % N];
        const int gi = gem.i;
        const int gj = gem.j;
        // justCombined is on if this gem was already set breaking earlier in the same pass, for
        // example by another gem's line effect. Such a gem has fired and must not fire a second
        // time.
        if (gem.isSpecial() && !gem.justCombined)
            useSpecialPuyo(gi, gj);
        hitBoard(gi, gj);
        checkPuyoAround(gi, gj);
        // The chosen gem survives its group: it changes into a special one in its cell and skips
        // both the counter and combine().
        if (BoardKernel::becomesSpecial(group, k, swapped)) {
            makeSpecialPuyo(gem, group.size, horizontalFound);
            continue;
        }
        ++breakCounter;
        // The gem that reaches 80 becomes a time gem instead of breaking. Effects raise the
        // counter without this test, so it may be past 80: at 85 the next gem here makes it 86,
        // and 6 carry over.
        if (breakCounter >= breaksPerTimeGem) {
            AudioManager::playEff(soundSpecialMade);
            if (GameScene* gameScene = scene())
                gameScene->showItemHelp(1);
            gem.addTimeItem();
            breakCounter -= breaksPerTimeGem;
        } else {
            gem.combine();
        }
    }
    if (GameScene* gameScene = scene())
        gameScene->doCombineCalculation(group.size, true, number);
}

void PuyoManager::makeSpecialPuyo(Puyo& gem, int groupSize, bool horizontalFound) {
    AudioManager::playEff(soundSpecialMade);
    GameScene* gameScene = scene();
    int help = 0;
    // The horizontalFound flag describes the whole search, not this group alone, so two groups of
    // equal size in one check give the same kind of gem.
    switch (BoardKernel::specialKindFor(groupSize, horizontalFound)) {
    case BoardKernel::kindMulti:
        gem.addMultiApple();
        help = 2;
        break;
    case BoardKernel::kindVertical:
        gem.addVerticalLineItem();
        help = 4;
        break;
    default:
        gem.addHorizontalLineItem();
        help = 3;
        break;
    }
    if (gameScene)
        gameScene->showItemHelp(help);
}

// [SECTION] refill -------------------------------------------------------------------

void PuyoManager::fillPuyo(int i, bool fresh) {
    fillColumn(i, fresh);
}

// Fills the holes of one column as far as the plan allows. The result tells whether there was a
// hole, not whether something moved: a column on hold also gives true, which keeps update from
// calling the board at rest.
bool PuyoManager::fillColumn(int i, bool fresh) {
    // Most frames find every column full.
    int first = 0;
    while (first < N && (puyos[i][first] || !isGrid(i, first)))
        ++first;
    if (first == N)
        return false;
    const BoardKernel::Tiles& tiles = kernelTiles();
    const auto bits = [i](BoardKernel::Mask m) {
        // Column i takes the eight bits from i * 8 upwards, so for column 2 the mask is shifted by
        // 16 and bit j then stands for row j.
        return static_cast<unsigned>((m >> (i * N)) & 0xffU);
    };
    BoardKernel::Column column{0, bits(tiles.grid()), 0, bits(tiles.blocked)};
    for (int j = 0; j < N; ++j) {
        if (const Puyo* gem = puyos[i][j].get()) {
            column.gems |= 1U << j;
            column.resting |= gem->canSelect() ? 1U << j : 0U;
        }
    }
    BoardKernel::FillPlan plan;
    // The plan is worked out on bits first and then carried out in its own order. The steps rely
    // on one another, since a drop may move a gem into a cell that an earlier step emptied.
    BoardKernel::planFill(column, locksActive, plan);
    for (int s = 0; s < plan.count; ++s) {
        const BoardKernel::FillStep& step = plan.steps[static_cast<std::size_t>(s)];
        switch (step.kind) {
        case BoardKernel::FillStep::Kind::hold:
            return true;
        case BoardKernel::FillStep::Kind::pastLock:
            engine::Log::print("i:%d    j:%d     jj:%d    lock_j:%d", i, step.to, step.from,
                               step.lock);
            break;
        case BoardKernel::FillStep::Kind::drop: {
            // The reference is taken before the pointer moves and stays good afterwards, as only
            // the ownership changes cells.
            Puyo& gem = *puyos[i][step.from];
            puyos[i][step.to] = std::move(puyos[i][step.from]);
            ++m_gridWrites;
            GameObject::noteChange();
            gem.setIJ(i, step.to);
            // The gem keeps its x and gets only a new height. From row 5 to row 2 it falls from
            // 542 to 299, and moveTo asks for a board check once it rests.
            gem.moveTo(gem.x, cellY(step.to));
            break;
        }
        case BoardKernel::FillStep::Kind::spawn:
            spawnPuyo(i, step.to, step.from, fresh);
            break;
        }
    }
    return true;
}

void PuyoManager::spawnPuyo(int i, int j, int spawnRow, bool fresh) {
    puyos[i][j] = std::make_unique<Puyo>();
    ++m_gridWrites;
    Puyo& gem = *puyos[i][j];
    gem.reset();
    // The gem stands in its cell before its colour is drawn, so that the
    // line test sees the cell as taken. Four colours at most can be barred
    // (two per axis), so a fresh draw always ends.
    int colour = randomizeType();
    // Only a fresh board avoids ready-made lines. In later refills the first draw stands, so
    // falling gems can form lines by themselves.
    if (fresh) {
        while (hasCombination(i, j, colour, -1, -1, true))
            colour = randomizeType();
    }
    gem.createSpriteWithType(colour);
    gem.addSpriteTo(layer, Util::LAYER_UI + 20);
    // The spawn row is set for a moment only, because setPosByIJ works out the starting place from
    // i and j. For row 8 this gives 97 + 648 = 745 in even columns and 785 in odd ones; the real
    // cell and the target follow.
    gem.setIJ(i, spawnRow);
    gem.setPosByIJ(static_cast<int>(std::trunc(Util::POINT_CENTER.x - 280.0f)), 97);
    gem.setIJ(i, j);
    gem.moveTo(cellX(i), cellY(j));
    if (!locksActive) {
        ++spawnCount;
        // Counting ends here, and from now on planFill is told that locks are active. The switch
        // stays on until reset().
        if (spawnCount == lockThreshold)
            locksActive = true;
    }
    freshFill = false;
}

// [SECTION] tiles and moai ---------------------------------------------------------

void PuyoManager::hitBoard(int i, int j) {
    Board* base = getBoardTile(i, j);
    if (!base || base->type == Board::typeClean)
        return;
    GameObject::noteChange();
    base->hp -= 1;
    base->changeSpriteWithHp(base->hp);
    // The one tile, for the rules' copy.
    const bool rock = base->type == Board::typeRock;
    // The rules' copy is corrected in this one cell instead of being marked stale as a whole. The
    // value has to follow the same rule as in kernelTiles: zero for rock and for anything below
    // zero.
    m_tiles.hp[static_cast<std::size_t>(BoardKernel::cellOf(i, j))] =
        static_cast<std::int8_t>(rock || base->hp < 0 ? 0 : base->hp);
    // The test for exactly zero counts a tile once. A tile with 2 goes to 1 and then 0, which
    // lowers dirtyCount; a further hit would give -1 and count nothing.
    if (base->hp == 0)
        --dirtyCount;
}

void PuyoManager::checkPuyoAround(int i, int j) {
    wakeMoaiAround(i, j, true);
}

void PuyoManager::checkPuyoAroundForSpecial(int i, int j) {
    wakeMoaiAround(i, j, false);
}

// Starts the breaking of overlays on the cell and its four neighbours. Broken groups and the multi
// gem wake both moai kinds, while line effects wake only typeMoai around them. An overlay that is
// already breaking is passed over, so its animation does not start again.
void PuyoManager::wakeMoaiAround(int i, int j, bool preMoaiToo) {
    for (int k = 0; k < 5; ++k) {
        Board* overlay = getOverlay(i + aroundDi[k], j + aroundDj[k]);
        if (!overlay || overlay->breaking)
            continue;
        if (overlay->type == Board::typeMoai || (preMoaiToo && overlay->type == Board::typePreMoai))
            overlay->playMoaiBreaking();
    }
}

void PuyoManager::updateOverlays() {
    m_overlayWakesSeen = Board::wakeCount();
    m_overlaysBusy = false;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Board* overlay = overlays[i][j].get();
            if (!overlay)
                continue;
            if (overlay->breaking) {
                const int running =
                    overlay->image ? overlay->image->getNumberOfRunningActions() : 0;
                // No running action can mean not yet started as well as finished. Only after one
                // has been seen running does zero count as the end.
                if (running == 1)
                    overlay->animationSeen = true;
                if (overlay->animationSeen && running == 0) {
                    // A moai asks to be emptied and is removed further down in the same frame. The
                    // other kind is handed to removeNewMoai, and its overlay stays unless
                    // emptyRequested is set as well.
                    if (overlay->type == Board::typeMoai)
                        overlay->emptyRequested = true;
                    else if (overlay->type == Board::typePreMoai)
                        overlay->removeNewMoai();
                }
            }
            if (overlay->emptyRequested) {
                // The cell opens: a change every check must see, and the
                // next frame's refill.
                GameObject::noteChange();
                m_overlaysBusy = true;
                m_tiles.blocked &= ~BoardKernel::bit(BoardKernel::cellOf(i, j));
                overlay->removeSprite();
                overlays[i][j].reset();
            } else {
                m_overlaysBusy = m_overlaysBusy || overlay->breaking;
            }
        }
    }
}

// [SECTION] special gems --------------------------------------------------------------

void PuyoManager::useSpecialPuyo(int i, int j) {
    Puyo* gem = getObject(i, j);
    if (!gem)
        return;
    switch (gem->specialKind) {
    case Puyo::kindMulti:
        same(i, j);
        break;
    case Puyo::kindTime:
        if (GameScene* gameScene = scene()) {
            gameScene->showTimeBonusEffect();
            gameScene->addTime(5.0f);
        }
        gem->combine();
        break;
    case Puyo::kindHorizontal:
        horizontal(i, j);
        break;
    case Puyo::kindVertical:
        verital(i, j);
        break;
    default:
        break;
    }
}

void PuyoManager::effectBreak(Puyo& gem, int i, int j) {
    ++breakCounter;
    gem.combine();
    hitBoard(i, j);
}

void PuyoManager::same(int i, int j) {
    Puyo* multi = getObject(i, j);
    if (!multi)
        return;
    AudioManager::playEff(soundMulti);
    // The colour is a fresh random draw from the five in play, independent of the multi gem's own
    // colour and of what it was swapped with. If no such gem can be broken, count stays 0 and the
    // multi gem breaks alone.
    const int colour = randomizeType();
    int count = 0;
    for (int ci = 0; ci < N; ++ci) {
        for (int cj = 0; cj < N; ++cj) {
            Puyo* gem = puyos[ci][cj].get();
            if (hasBlockingOverlay(ci, cj) || !gem || gem->type != colour || gem->isSpecial() ||
                gem->isBreaking())
                continue;
            // Set before the gem breaks: a banished gem skips its movement in tickMoving and only
            // runs down its breaking time.
            gem->addBanishShin();
            effectBreak(*gem, ci, cj);
            checkPuyoAround(ci, cj);
            // combine() has just turned this on. Without it a breaking gem no longer passes
            // canCombine and cannot take part in another line; as the field is written directly,
            // the cell is marked by hand.
            gem->justCombined = false;
            gem->markCell();
            ++count;
        }
    }
    checkPuyoAround(i, j);
    ++breakCounter;
    multi->combine();
    hitBoard(i, j);
    if (GameScene* gameScene = scene())
        gameScene->doCombineCalculation(count, true, 0);
}

// One gem of a line effect: it breaks, fires if it is special, wakes the moai
// around it, and only then is its tile hit.
void PuyoManager::lineBreak(int i, int j) {
    Puyo& gem = *puyos[i][j];
    ++breakCounter;
    // Breaking comes before firing, which is what ends the recursion: fireLine skips gems that are
    // already breaking, so two crossing line gems cannot set each other off without end.
    gem.combine();
    if (gem.isSpecial())
        useSpecialPuyo(i, j);
    checkPuyoAroundForSpecial(i, j);
    hitBoard(i, j);
}

void PuyoManager::horizontal(int i, int j) {
    fireLine(i, j, true);
}

void PuyoManager::verital(int i, int j) {
    fireLine(i, j, false);
}

// Clears a row or a column. A covered cell loses its overlay instead of its gem, and this holds
// for either moai kind, unlike the neighbours woken by lineBreak.
void PuyoManager::fireLine(int i, int j, bool alongRow) {
    Puyo* line = getObject(i, j);
    if (!line)
        return;
    AudioManager::playEff(soundLineGem);
    int count = 0;
    for (int k = 0; k < N; ++k) {
        const int ci = alongRow ? k : i;
        const int cj = alongRow ? j : k;
        if (hasBlockingOverlay(ci, cj)) {
            if (!overlays[ci][cj]->breaking)
                overlays[ci][cj]->playMoaiBreaking();
            continue;
        }
        const Puyo* gem = puyos[ci][cj].get();
        if (!gem || gem->isBreaking())
            continue;
        lineBreak(ci, cj);
        ++count;
    }
    // Only the row's own gem counts toward the time gem.
    if (alongRow)
        ++breakCounter;
    // If lineBreak started this effect, the gem is breaking already and its timer is merely set to
    // the same length again.
    line->combine();
    checkPuyoAroundForSpecial(i, j);
    hitBoard(i, j);
    if (GameScene* gameScene = scene())
        gameScene->doCombineCalculation(count, true, 0);
}

// [SECTION] move check and reshuffle -----------------------------------------------

void PuyoManager::runMoveCheck(bool knownInMotion) {
    // This runs in every frame without a pending check, so doNoMore is called again in each frame
    // in which the board has no move and is ready to end.
    if (movesLeft(knownInMotion) || !isReadyToEnd())
        return;
    engine::Log::print("no more");
    if (GameScene* gameScene = scene())
        gameScene->doNoMore();
}

bool PuyoManager::movesLeft(bool knownInMotion) {
    // The search is repeated only after some gem or tile has raised the change count. A state
    // change that does not call noteChange would leave an old answer in force.
    if (!movesLeftStands()) {
        // A board in motion has a move, as findFirstCombination says.
        m_movesLeft = knownInMotion || findFirstCombination();
        m_movesLeftKnown = true;
        m_movesLeftAt = GameObject::changeCount();
    }
    return m_movesLeft;
}

bool PuyoManager::movesLeftStands() const {
    return m_movesLeftKnown && GameObject::changeCount() == m_movesLeftAt;
}

// Never starts a search: an empty result means that the answer is not known at present, not that
// there is no move.
std::optional<bool> PuyoManager::keptMovesLeft() const {
    return movesLeftStands() ? std::optional<bool>(m_movesLeft) : std::nullopt;
}

bool PuyoManager::findFirstCombination() const {
    // A board in motion gives no verdict wherever the moving gem is; the one
    // pass over the gems looks for one too.
    bool inMotion = false;
    const BoardKernel& kernel = keptKernel(&inMotion);
    return inMotion || kernel.anyMove();
}

void PuyoManager::resetKept() {
    m_kept = {};
    m_marks = {};
    m_active = 0;
    m_tickSeen.fill(nullptr);
    // No write count has been seen yet, so the next question compares the pointers instead of
    // trusting an old count. The colours below are filled with noGem because 0 is itself a colour.
    m_tickSeenAt = kNotSeen;
    m_tickGems = 0;
    m_unsettled = 0;
    m_kept.gems.colour.fill(static_cast<std::int8_t>(BoardKernel::noGem));
    m_kept.kernel.clear();
}

// Returns the kept kernel after rereading only the cells that changed. The reference points to the
// board's own copy, which the next call updates in place.
const BoardKernel& PuyoManager::keptKernel(bool* inMotion) const {
    catchUp(m_kept, true);
    if (inMotion)
        *inMotion = m_kept.moving != 0;
    return m_kept.kernel;
}

// Inlined into the loop, so that the masks stay in registers.
[[gnu::always_inline]] inline void PuyoManager::readGem(const Puyo& gem, int cell,
                                                        BoardKernel::Gems& g, GemMasks& m) {
    // As loadKernel reads it.
    const auto k = static_cast<std::size_t>(cell);
    const BoardKernel::Mask b = BoardKernel::bit(cell);
    const int colour = gem.type;
    const int kind = gem.specialKind;
    const bool inPlace = gem.isInPlace();
    const float breakTimer = gem.breakTimer;
    const bool combines = inPlace && (breakTimer == 0.0f || gem.justCombined);
    const bool moves = gem.falling || breakTimer > 0.0f || gem.swapSpeed > 0.0f;
    m.gems |= b;
    g.colour[k] = static_cast<std::int8_t>(colour);
    if (kind > Puyo::kindNone) {
        g.kind[k] = static_cast<std::int8_t>(kind);
        m.special |= b;
    } else {
        g.kind[k] = 0;
        if (colour >= 0 && colour < BoardKernel::colourCount)
            g.plain[static_cast<std::size_t>(colour)] |= b;
    }
    m.resting |= inPlace && !(breakTimer > 0.0f) ? b : 0;
    m.combinable |= combines ? b : 0;
    m.moving |= moves ? b : 0;
}

// Brings a kept copy up to date with the grid. With watch the marks are used up and the gems told
// to report here; without it the marks stay for the real reader, which is what peekKernel needs
// for its throwaway copy.
void PuyoManager::catchUp(KeptGems& kept, bool watch) const {
    BoardKernel::Mask changes = m_marks.kernel;
    if (watch)
        m_marks.kernel = 0;
    // A gem put, moved or taken out by hand (placePuyo, takePuyo) is found
    // by its address.
    if (!gridIs(kept.seen))
        changes |= readAddresses(kept.seen).changed;
    // The masks in locals through the loop: the gems' fields cannot reach
    // them.
    BoardKernel::Gems& g = kept.gems;
    GemMasks m{g.gems, g.special, g.resting, g.combinable, kept.moving};
    for (BoardKernel::Mask left = changes; left; left &= left - 1) {
        const int cell = std::countr_zero(left);
        const auto k = static_cast<std::size_t>(cell);
        const BoardKernel::Mask b = BoardKernel::bit(cell);
        // Only the cell's colour holds it among the plain gems.
        const int was = g.colour[k];
        // The old colour is still in the copy and shows which plain mask to clear. If a gem went
        // from colour 2 to 4, its bit leaves plain[2] here and readGem sets it in plain[4]. Every
        // other mask is cleared too, since readGem only adds bits.
        if (was >= 0 && was < BoardKernel::colourCount)
            g.plain[static_cast<std::size_t>(was)] &= ~b;
        m.gems &= ~b;
        m.special &= ~b;
        m.resting &= ~b;
        m.combinable &= ~b;
        m.moving &= ~b;
        Puyo* gem = puyos[cell / N][cell % N].get();
        if (!gem) {
            g.colour[k] = static_cast<std::int8_t>(BoardKernel::noGem);
            g.kind[k] = 0;
            continue;
        }
        // Also a new gem at the address of the one it replaced, which only
        // that one's destructor could tell of.
        if (watch)
            gem->watch(&m_marks, cell);
        readGem(*gem, cell, g, m);
    }
    g.gems = m.gems;
    g.special = m.special;
    g.resting = m.resting;
    g.combinable = m.combinable;
    kept.moving = m.moving;
    kept.kernel.load(kernelTiles(), g);
}

BoardKernel PuyoManager::peekKernel(bool* inMotion) const {
    KeptGems copy = m_kept;
    catchUp(copy, false);
    if (inMotion)
        *inMotion = copy.moving != 0;
    return copy.kernel;
}

// Built anew only when marked stale, which happens on a reset or when a cell is built. Other code
// that changes a tile or an overlay must correct the copy itself, as hitBoard and updateOverlays
// do.
const BoardKernel::Tiles& PuyoManager::kernelTiles() const {
    if (!m_tilesStale)
        return m_tiles;
    m_tiles = {};
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const int cell = BoardKernel::cellOf(i, j);
            const BoardKernel::Mask b = BoardKernel::bit(cell);
            const Board* base = boards[i][j].get();
            const bool rock = base && base->type == Board::typeRock;
            m_tiles.hp[static_cast<std::size_t>(cell)] =
                static_cast<std::int8_t>(!base || rock || base->hp < 0 ? 0 : base->hp);
            m_tiles.tiles |= base ? b : 0;
            m_tiles.rocks |= rock ? b : 0;
            m_tiles.blocked |= hasBlockingOverlay(i, j) ? b : 0;
        }
    }
    m_tilesStale = false;
    return m_tiles;
}

// Reads the whole board from nothing, using neither marks nor kept gems. Its reading of a gem must
// agree with readGem, or the two ways would give different kernels for one board.
void PuyoManager::loadKernel(BoardKernel& kernel, bool* inMotion) const {
    // One pass over the gems, in the order they lie in the grid.
    BoardKernel::Gems gems;
    bool moving = false;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const int cell = BoardKernel::cellOf(i, j);
            const auto k = static_cast<std::size_t>(cell);
            const BoardKernel::Mask b = BoardKernel::bit(cell);
            const Puyo* gem = puyos[i][j].get();
            if (!gem) {
                gems.colour[k] = static_cast<std::int8_t>(BoardKernel::noGem);
                gems.kind[k] = 0;
                continue;
            }
            gems.gems |= b;
            gems.colour[k] = static_cast<std::int8_t>(gem->type);
            if (gem->isSpecial()) {
                gems.kind[k] = static_cast<std::int8_t>(gem->specialKind);
                gems.special |= b;
            } else {
                gems.kind[k] = 0;
                if (gem->type >= 0 && gem->type < BoardKernel::colourCount)
                    gems.plain[static_cast<std::size_t>(gem->type)] |= b;
            }
            // canSelect and canCombine, asking isInPlace once.
            const bool inPlace = gem->isInPlace();
            const float breakTimer = gem->breakTimer;
            gems.resting |= inPlace && !(breakTimer > 0.0f) ? b : 0;
            gems.combinable |= inPlace && (breakTimer == 0.0f || gem->justCombined) ? b : 0;
            moving = moving | gem->falling | (breakTimer > 0.0f) | (gem->swapSpeed > 0.0f);
        }
    }
    kernel.load(kernelTiles(), gems);
    if (inMotion)
        *inMotion = moving;
}

// Takes ownership in every case: off the board the gem is destroyed on return, and a gem already
// in the cell is destroyed by the new one. Position, cell numbers and target are left as the
// caller set them.
Puyo* PuyoManager::placePuyo(int i, int j, std::unique_ptr<Puyo> gem) {
    if (!isOnBoard(i, j))
        return nullptr;
    puyos[i][j] = std::move(gem);
    ++m_gridWrites;
    return puyos[i][j].get();
}

// The cell is empty afterwards and the caller owns the gem. A watched gem goes on marking its old
// cell until watch() names another board or none.
std::unique_ptr<Puyo> PuyoManager::takePuyo(int i, int j) {
    if (!isOnBoard(i, j))
        return nullptr;
    ++m_gridWrites;
    return std::move(puyos[i][j]);
}

// Sets every gem breaking without scoring, without hitting tiles and without firing special gems.
// The cells empty only when the ticks have run the breaking time down, and the fill that follows
// avoids ready-made lines, as on a new board.
void PuyoManager::clearAllPuyos() {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* gem = puyos[i][j].get();
            if (!gem || !isGrid(i, j))
                continue;
            gem->combine();
            gem->justCombined = false;
            gem->markCell();
        }
    }
    freshFill = true;
}
