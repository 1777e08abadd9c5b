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

#include <cmath>
#include <cstdlib>

#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "engine/Node.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "play/GameScene.hpp"
#include "progress/UserEncryptionUtil.hpp"
#include "shell/AudioManager.hpp"
#include "shell/Util.hpp"

// [SECTION] helpers ----------------------------------------------------------

namespace {

constexpr int N = PuyoManager::boardSize;
constexpr int supportedGameMode = 2;
constexpr int breaksPerTimeGem = 80;
// Seconds of quiet between two sparkles; time during which a sparkle still runs is not counted.
constexpr float idleInterval = 0.8f;

constexpr const char* soundSwap = "sounds/S232-58.mp3";
constexpr const char* soundSwapBack = "sounds/S232-92.mp3";
constexpr const char* soundLine = "sounds/S231-74.mp3";
constexpr const char* soundSpecialMade = "sounds/S172-60.mp3";
constexpr const char* soundMulti = "sounds/S101-0706.mp3";
constexpr const char* soundLineGem = "sounds/S231-51.mp3";

// The move check's verification, for every board (tests turn it on).
bool verifyMoveCheck = false;
// Shared by every board, so the counts of several managers add up until resetMoveCheckTally().
PuyoManager::MoveCheckTally moveCheckTally;

// The four orthogonal neighbours, after the cell itself.
constexpr int aroundDi[] = {0, 1, -1, 0, 0};
// Read together with aroundDi by index: entry 1 is the cell at i + 1, entry 3 the one at j + 1.
constexpr int aroundDj[] = {0, 0, 0, 1, -1};

bool onBoard(int i, int j) {
    return i >= 0 && i < N && j >= 0 && j < N;
}

// Column 0 lies 280 left of the screen centre and column 7 lies 280 right of it.
float cellX(int i) {
    return Util::POINT_CENTER.x - 280.0f + 80.0f * static_cast<float>(i);
}

// Row 0 is the lowest; row 2 stands at 137 + 162 = 299. Gems fall towards smaller j.
float cellY(int j) {
    return 137.0f + 81.0f * static_cast<float>(j);
}

GameScene* scene() {
    return GameScene::getInstance();
}

// Breaking is tested first, so a special gem that is already breaking shows as '*' and not by its
// letter.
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

// A missing tile and a type that does not fit in one digit both show as '.'.
char tileCode(const Board* tile) {
    if (!tile || tile->type < 0 || tile->type > 9)
        return '.';
    return static_cast<char>('0' + tile->type);
}

} // namespace

void PuyoManager::Group::push(Puyo* gem) {
    // Cannot overflow: the runs of one check hold at most maxGroupGems gems
    // in total and merging only moves them.
    if (size < maxGroupGems)
        gems[static_cast<std::size_t>(size++)] = gem;
}

bool PuyoManager::Group::contains(const Puyo* gem) const {
    for (int k = 0; k < size; ++k) {
        if (gems[static_cast<std::size_t>(k)] == gem)
            return true;
    }
    return false;
}

// [SECTION] lifecycle and building --------------------------------------------

PuyoManager::PuyoManager() : m_groups(std::make_unique<GroupList>()) {}

// reset() passes over empty cells, so after deinit() it finds no gems or tiles left to remove.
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
                // Actions are stopped and the sprite is taken away while the gem still exists; the
                // pointer is released after that.
                puyos[i][j]->stopActions();
                puyos[i][j]->removeSprite();
            }
            puyos[i][j].reset();
            boards[i][j].reset();
            overlays[i][j].reset();
        }
    }
    freshFill = true;
    layer = nullptr;
    // Drops the kept move check, so the first question about a rebuilt board looks at the board
    // itself.
    m_movesLeftKnown = false;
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
    // The sheet is loaded before the tiles and gems ask for their pictures.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
        "3.game/objects/tellumbo_game.plist");
    // Has to come before `layer` is set, because reset() clears it. No gem is made during this
    // call: the first update() fills the columns, using the colours shuffled below.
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

void PuyoManager::initBoardBG(const StageLayout& layout) {
    // The layout's first row is the top of the board: r = 0 goes to j = N - 1 and the last row to
    // j = 0.
    for (int r = 0; r < N; ++r) {
        for (int i = 0; i < N; ++i)
            buildCell(i, N - 1 - r, layout[static_cast<std::size_t>(r)][i]);
    }
    freshFill = true;
}

// A moai cell gets two tiles: a dirty one in `boards` and the moai in `overlays`, drawn one layer
// higher. The lower tile stays when the moai goes.
void PuyoManager::buildCell(int i, int j, char digit) {
    const int d = digit - '0';
    const float px = cellX(i);
    const float py = cellY(j);
    boards[i][j] = std::make_unique<Board>();
    Board& base = *boards[i][j];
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
        // Open cells without a moai add 2 each. With 60 such cells the columns lock when the 120th
        // gem is spawned.
        lockThreshold += 2;
        break;
    case Board::typeHalfDirty:
    case Board::typeDirty:
        base.setHP(d);
        ++dirtyCount;
        lockThreshold += 2;
        break;
    case Board::typeMoai:
    case Board::typePreMoai:
        // Two hits are needed before hitBoard() takes the tile under a moai off dirtyCount.
        base.setHP(2);
        ++dirtyCount;
        break;
    default: // rock
        break;
    }
}

// Random exchanges keep the six numbers a permutation, so no colour is lost or doubled.
// randomizeType() reads only the first five places, so the colour in the last place is not dealt
// until the next shuffle.
void PuyoManager::randomizePuyoTypeArray() {
    puyoTypes = {1, 2, 3, 4, 5, 6};
    for (int n = 0; n < 20; ++n) {
        const auto a = static_cast<std::size_t>(lrand48() % 6);
        const auto b = static_cast<std::size_t>(lrand48() % 6);
        std::swap(puyoTypes[a], puyoTypes[b]);
    }
}

int PuyoManager::randomizeType() {
    const auto k = static_cast<std::size_t>(lrand48() % 5);
    // The array holds 1 to 6 while colours count from 0. With {3, 1, 6, 2, 5, 4}, k = 2 gives
    // colour 5, and colour 3 is left out.
    return puyoTypes[k] - 1;
}

// [SECTION] per-frame step -----------------------------------------------------

void PuyoManager::update(float dt) {
    // Assumed true each frame; tickPuyos() takes it back when it meets a gem that is still
    // sparkling.
    idleReady = true;
    // While the delay lasts, no column is filled, but the gems already on the board go on ticking.
    if (refillDelay > 0.0f) {
        refillDelay -= dt;
        if (refillDelay <= 0.0f)
            refillDelay = 0.0f;
    }
    if (refillDelay <= 0.0f) {
        // Every column sees the value from before the first new gem.
        const bool fresh = freshFill;
        // Filling comes before the tick, so a gem dropped or spawned now already moves in this
        // frame.
        for (int i = 0; i < N; ++i)
            fillPuyo(i, fresh);
    }
    const TickSummary seen = tickPuyos(dt);
    updateOverlays();
    runIdleSparkle(dt);
    // Neither step changes what the tick saw of the gems, so its summary
    // spares their scans; a swap that arrived changes it, and is looked at
    // afresh.
    if (seen.swapArrived)
        processSwapGem();
    const bool gemsToCheck = seen.swapArrived ? needCheckCombination() : seen.checkWanted;
    // Motion is passed on only when the tick's view still holds. False does not claim a board at
    // rest; the move check then looks for itself.
    checkBoard(gemsToCheck, !seen.swapArrived && seen.inMotion);
}

PuyoManager::TickSummary PuyoManager::tickPuyos(float dt) {
    TickSummary seen;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* gem = puyos[i][j].get();
            if (!gem)
                continue;
            // Only a sparkling gem has anything to learn from its actions
            // (the look-up is the dearest part of the scan).
            if (!gem->isSpecial() && gem->idleAnimating) {
                const bool running =
                    gem->gemSprite && gem->gemSprite->getNumberOfRunningActions() > 0;
                if (!running)
                    gem->idleAnimating = false;
                else
                    idleReady = false;
            }
            if (gem->isIdle()) {
                // Its tick would change nothing; neither swapping, falling
                // nor breaking, it counts only by what it wants.
                seen.checkWanted = seen.checkWanted || (gem->needCheck && gem->canSelect());
                // isInMotion() counts this speed for resting gems too, and the summary has to
                // agree with it.
                seen.inMotion = seen.inMotion || gem->swapSpeed > 0.0f;
                continue;
            }
            // A gem that has finished breaking adds nothing to the summary. Its empty cell keeps
            // isReadyToEnd() false until a later refill.
            if (gem->tick(dt)) {
                puyos[i][j].reset();
                continue;
            }
            seen.swapArrived = seen.swapArrived || gem->isSwapFinished();
            seen.checkWanted = seen.checkWanted || (gem->needCheck && gem->canSelect());
            seen.inMotion =
                seen.inMotion || gem->falling || gem->isBreaking() || gem->swapSpeed > 0.0f;
        }
    }
    return seen;
}

void PuyoManager::runIdleSparkle(float dt) {
    // The timer stands still while a sparkle runs. With quiet ticks of 0.25 it reaches 1.0 on the
    // fourth call, and the fifth starts the next sparkle.
    if (!idleReady)
        return;
    if (idleTimer < idleInterval) {
        idleTimer += dt;
        return;
    }
    idleTimer = 0.0f;
    // Drawn from the five colours in play. If no gem of it is on the board, nothing sparkles and
    // the wait starts over.
    const int colour = puyoTypes[static_cast<std::size_t>(lrand48() % 5)] - 1;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* gem = puyos[i][j].get();
            if (gem && gem->type == colour && !gem->isSpecial() && gem->breakTimer == 0.0f)
                gem->playNormalAnimation();
        }
    }
}

// [SECTION] queries and the runner's dump ---------------------------------------

Puyo* PuyoManager::getObjectByXY(int px, int py) const {
    const auto fx = static_cast<float>(px);
    const auto fy = static_cast<float>(py);
    // The touch box is 106 wide, more than the 80 between columns, so neighbours overlap. With
    // gems at 200 and 280, a touch at 240 lies in both boxes, and the lower column wins because it
    // is scanned first.
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* gem = puyos[i][j].get();
            if (!gem || !gem->canSelect())
                continue;
            if (gem->x - 53.0f <= fx && fx <= gem->x + 53.0f && gem->y - 40.0f <= fy &&
                fy <= gem->y + 40.0f)
                return gem;
        }
    }
    return nullptr;
}

// A request from a gem that cannot be selected yet is not lost: needCheck stays set and counts
// once the gem has settled.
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

// Compares heights alone, so a gem travelling sideways in a swap counts as in position.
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

// An empty grid cell also says no, since the gem that will fill it could bring a new move. A
// running swap is not looked at here.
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

bool PuyoManager::isAnyBoardEmpty() const {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            if (isGrid(i, j) && !puyos[i][j])
                return true;
        }
    }
    return false;
}

// Text rows run from the top of the board down, so rows[0] is j = N - 1; an empty cell stays '.'.
std::array<std::string, PuyoManager::boardSize> PuyoManager::boardRows() const {
    std::array<std::string, N> rows;
    for (int r = 0; r < N; ++r) {
        std::string& row = rows[static_cast<std::size_t>(r)];
        row.assign(N, '.');
        for (int i = 0; i < N; ++i) {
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
            // A cell with an overlay shows the overlay's code; the tile below appears once the
            // overlay is gone.
            const Board* shown = overlays[i][j] ? overlays[i][j].get() : boards[i][j].get();
            row[static_cast<std::size_t>(i)] = tileCode(shown);
        }
    }
    return rows;
}

// Touches visibility only: hidden gems still tick, match and break when update() runs.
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
    // Two ordinary gems of one colour would leave the board as it was. A special gem may trade
    // places with its own colour.
    if (a->type == b->type && a->specialKind == Puyo::kindNone && b->specialKind == Puyo::kindNone)
        return false;
    if (!isBoardAvailableByIJ(a->i, a->j) || !isBoardAvailableByIJ(b->i, b->j))
        return false;
    if (!a->canSelect() || !b->canSelect())
        return false;
    // The distance must be one step: (3,4) to (3,5) gives 1, a diagonal gives 2, and a gem paired
    // with itself gives 0.
    return std::abs(a->i - b->i) + std::abs(a->j - b->j) == 1;
}

void PuyoManager::swapPuyo(Puyo* a, Puyo* b) {
    // swapTo reads only the other gem's cell and position, which it never
    // changes, so b can read a after a has been sent.
    a->swapTo(*b);
    b->swapTo(*a);
    // Marks the pair so that breakGroup() can place a new special gem where the player moved.
    // checkBoard() clears the marks after breaking its groups.
    a->swappedByPlayer = true;
    b->swappedByPlayer = true;
}

// True means that the swap has started, not that it makes a line; processSwapGem() decides that on
// arrival. The chain count is reset even if the gems are later sent back.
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
}

// An arrived gem's i and j already name the new cell, while `puyos` still holds it in the old one.
// If the swap makes a line, the two pointers are exchanged; if not, both gems travel home.
void PuyoManager::processSwapGem() {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* a = puyos[i][j].get();
            if (!a || !a->isSwapFinished())
                continue;
            const int ti = a->swapI;
            const int tj = a->swapJ;
            Puyo* b = getObject(ti, tj);
            // The partner has to be heading for this very cell. A missing gem, or one on another
            // errand, does not qualify.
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
                continue;
            }
            finishSwapOf(*b);
            // Tested before the grid is exchanged, by asking for each gem's colour at the other's
            // cell. The cell a gem came from cannot lengthen the line: it still holds that gem,
            // whose swap cell is set, so canSelect() refuses it.
            if (hasCombination(ti, tj, a->type, -1, -1, false) ||
                hasCombination(i, j, b->type, -1, -1, false)) {
                puyos[i][j].swap(puyos[ti][tj]);
                // The exchange is made in the grid and not through a gem's own method, so the
                // change is reported here.
                GameObject::noteChange();
                for (Puyo* gem : {a, b}) {
                    // Position, targets and swap cell have to be settled together before
                    // isAtRest() holds. The check request from swapTo() is still set, so the pair
                    // is examined in this same frame.
                    gem->setPos(gem->swapX, gem->swapY);
                    gem->swapI = -1;
                    gem->swapJ = -1;
                    gem->swapFinished = false;
                }
                a->setIJ(ti, tj);
                b->setIJ(i, j);
                continue;
            }
            AudioManager::playEff(soundSwapBack);
            // Each gem already carries the other's old cell, so a second swapTo() names its own
            // former cell as the goal.
            a->swapTo(*b);
            b->swapTo(*a);
            for (Puyo* gem : {a, b}) {
                gem->swapBack = true;
                // Cleared here so the travel back is not taken for a second
                // arrival.
                gem->swapFinished = false;
                gem->swappedByPlayer = false;
            }
        }
    }
}

// [SECTION] line test ------------------------------------------------------------

int PuyoManager::countRun(int i, int j, int colour, int xi, int xj, bool anyState, int di,
                          int dj) const {
    int count = 0;
    // Two steps are enough, since the starting cell and two neighbours already make a line.
    // Counting stops at the first cell that does not fit, so a match beyond a gap adds nothing.
    for (int step = 1; step <= 2; ++step) {
        const int ci = i + di * step;
        const int cj = j + dj * step;
        // (xi, xj) is the cell a tried gem would leave, and it must not count as a neighbour of
        // its new place. Passing -1 for both excludes nothing.
        if (!onBoard(ci, cj) || (ci == xi && cj == xj))
            break;
        const Puyo* gem = puyos[ci][cj].get();
        if (!gem || gem->isSpecial() || gem->type != colour)
            break;
        // With anyState, gems that are still falling count too, which a fresh fill needs because
        // its neighbours have not landed yet.
        if (!anyState && !gem->canSelect())
            break;
        if (hasBlockingOverlay(ci, cj))
            break;
        ++count;
    }
    return count;
}

bool PuyoManager::hasLine(int i, int j, int colour, int xi, int xj, bool anyState, int di,
                          int dj) const {
    // The cell must hold a gem, but that gem's colour is not read: `colour` stands for what would
    // be there.
    if (hasBlockingOverlay(i, j) || hasBlockingOverlay(xi, xj) || !getObject(i, j))
        return false;
    int count = 1 + countRun(i, j, colour, xi, xj, anyState, di, dj);
    if (count > 2)
        return true;
    // Both sides add up: one match on the right and one on the left give 1 + 1 + 1 = 3, a line.
    count += countRun(i, j, colour, xi, xj, anyState, -di, -dj);
    return count > 2;
}

bool PuyoManager::hasHorizontalCombination(int i, int j, int colour, int xi, int xj,
                                           bool anyState) const {
    return hasLine(i, j, colour, xi, xj, anyState, 1, 0);
}

bool PuyoManager::hasVerticalCombination(int i, int j, int colour, int xi, int xj,
                                         bool anyState) const {
    return hasLine(i, j, colour, xi, xj, anyState, 0, 1);
}

bool PuyoManager::hasCombination(int i, int j, int colour, int xi, int xj, bool anyState) const {
    return hasHorizontalCombination(i, j, colour, xi, xj, anyState) ||
           hasVerticalCombination(i, j, colour, xi, xj, anyState);
}

// [SECTION] board check and merging ------------------------------------------------

void PuyoManager::processCheckCombination() {
    // Passing false leaves it to the move check to find out whether anything moves.
    checkBoard(needCheckCombination(), false);
}

void PuyoManager::checkBoard(bool gemsToCheck, bool knownInMotion) {
    // The search for a remaining move runs only in passes without a match request, so the two jobs
    // are not done in one pass.
    if (!gemsToCheck) {
        runMoveCheck(knownInMotion);
        return;
    }
    m_groups->count = 0;
    // Columns are collected first, so where a column and a row cross, the column's group comes
    // earlier and takes over the row's gems in check().
    collectRuns(true);
    const bool horizontalFound = collectRuns(false);
    check(*m_groups);
    breakGroups(horizontalFound);
    // The player's marks serve one check only, so a later chain places its special gem without
    // them.
    for (auto& column : puyos) {
        for (auto& gem : column) {
            if (gem)
                gem->swappedByPlayer = false;
        }
    }
}

// The runs of three or more along every column (`alongColumns`) or every row,
// added to the group list; true when it found one. Each gem that could start
// a run has its check request cleared on the way.
bool PuyoManager::collectRuns(bool alongColumns) {
    GroupList& list = *m_groups;
    bool found = false;
    // Cell `step` of line `line`, as (i, j).
    const auto cell = [alongColumns](int line, int step) {
        return alongColumns ? std::pair{line, step} : std::pair{step, line};
    };
    for (int line = 0; line < N; ++line) {
        int step = 0;
        while (step < N) {
            const auto [i, j] = cell(line, step);
            Puyo* start = puyos[i][j].get();
            if (!start || !start->canCombine()) {
                ++step;
                continue;
            }
            start->needCheck = false;
            if (start->isSpecial() || hasBlockingOverlay(i, j)) {
                ++step;
                continue;
            }
            // `last` moves up while the next gem fits: colours 4 4 4 1 from step 0 end with last =
            // 2, a run of three.
            int last = step;
            while (last + 1 < N) {
                const auto [ni, nj] = cell(line, last + 1);
                if (!extendsRun(ni, nj, start->type))
                    break;
                ++last;
            }
            // After a short run the scan moves on by one cell only, so the gems inside it also get
            // their turn as a start.
            if (last - step + 1 < 3 || list.count >= maxGroups) {
                ++step;
                continue;
            }
            Group& group = list.groups[static_cast<std::size_t>(list.count++)];
            group.size = 0;
            for (int k = step; k <= last; ++k) {
                const auto [gi, gj] = cell(line, k);
                group.push(puyos[gi][gj].get());
            }
            found = true;
            // Goes past the whole run; otherwise the last three gems of a run of four would be
            // collected as a second group.
            step = last + 1;
        }
    }
    return found;
}

// Gems are compared by pointer, so two groups overlap only when they hold the very same gem and
// not just one colour.
bool PuyoManager::compare(const Group& a, const Group& b) {
    for (int k = 0; k < a.size; ++k) {
        if (b.contains(a.gems[static_cast<std::size_t>(k)]))
            return true;
    }
    return false;
}

// Folds overlapping groups into the earlier one. A column of three and a row of three with one gem
// in common become a group of five; the row keeps just the shared gem and is dropped at the end.
// The corner shape therefore counts as five in makeSpecialPuyo().
void PuyoManager::check(GroupList& list) {
    for (int ai = 0; ai < list.count; ++ai) {
        Group& a = list.groups[static_cast<std::size_t>(ai)];
        for (int bi = ai + 1; bi < list.count; ++bi) {
            Group& b = list.groups[static_cast<std::size_t>(bi)];
            if (!compare(a, b))
                continue;
            Puyo* shared = nullptr;
            for (int k = 0; k < a.size && !shared; ++k) {
                if (b.contains(a.gems[static_cast<std::size_t>(k)]))
                    shared = a.gems[static_cast<std::size_t>(k)];
            }
            // B's gems go over from its last to its first; only the shared
            // gem stays behind.
            int kept = 0;
            for (int k = b.size - 1; k >= 0; --k) {
                Puyo* gem = b.gems[static_cast<std::size_t>(k)];
                if (gem != shared)
                    a.push(gem);
                else
                    ++kept;
            }
            for (int k = 0; k < kept; ++k)
                b.gems[static_cast<std::size_t>(k)] = shared;
            b.size = kept;
        }
    }
    // Moves the surviving groups down over the dropped ones in their old order. `count` never
    // passes k, so no unread group is overwritten.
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

// Groups are numbered from 1 for the score calculation, while the effects of special gems pass 0.
void PuyoManager::breakGroups(bool horizontalFound) {
    const GroupList& list = *m_groups;
    for (int n = 0; n < list.count; ++n)
        breakGroup(list.groups[static_cast<std::size_t>(n)], n + 1, horizontalFound);
}

void PuyoManager::breakGroup(const Group& group, int number, bool horizontalFound) {
    AudioManager::playEff(soundLine);
    bool bigSeen = false;
    bool swapSeen = false;
    for (int k = 0; k < group.size; ++k) {
        Puyo& gem = *group.gems[static_cast<std::size_t>(k)];
        const int gi = gem.i;
        const int gj = gem.j;
        if (gem.isSpecial() && !gem.justCombined)
            useSpecialPuyo(gi, gj);
        // The tile is hit before the gem's fate is decided, so the cell where a special gem forms
        // loses a layer too.
        hitBoard(gi, gj);
        bool seed = false;
        if (group.size >= 4) {
            bigSeen = true;
            const Puyo* atCell = getObject(gi, gj);
            if (atCell && atCell->swappedByPlayer) {
                swapSeen = true;
                seed = true;
            }
        }
        checkPuyoAround(gi, gj);
        const bool last = k == group.size - 1;
        // In a group of four or more, the gem the player moved becomes special. Without one it is
        // the last: with four gems and no mark, k = 3 changes; with a mark at k = 1, that one
        // changes and k = 3 breaks.
        if (seed || (bigSeen && last && !swapSeen)) {
            // A gem turned special is neither broken nor counted, so it stays on the board.
            makeSpecialPuyo(gem, group.size, horizontalFound);
            continue;
        }
        ++breakCounter;
        // The gem that reaches the count turns into a time gem instead of breaking.
        if (breakCounter >= breaksPerTimeGem) {
            AudioManager::playEff(soundSpecialMade);
            if (GameScene* gameScene = scene())
                gameScene->showItemHelp(1);
            gem.addTimeItem();
            // Subtracted rather than set to zero, because special effects raise the counter
            // without testing it: a count of 83 leaves 3 for the next time gem.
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
    // Size decides first. At four, a row run gives the gem that clears a column, and otherwise the
    // gem clears a row. The flag covers the whole check and not this group alone.
    if (groupSize >= 5) {
        gem.addMultiApple();
        help = 2;
    } else if (horizontalFound) {
        gem.addVerticalLineItem();
        help = 4;
    } else {
        gem.addHorizontalLineItem();
        help = 3;
    }
    if (gameScene)
        gameScene->showItemHelp(help);
}

// [SECTION] refill -------------------------------------------------------------------

int PuyoManager::findColumnLock(int i) const {
    if (!locksActive)
        return -1;
    // Searched from the top, so the highest moai of the column is the one returned.
    for (int k = N - 1; k >= 0; --k) {
        if (hasBlockingOverlay(i, k))
            return k;
    }
    return -1;
}

void PuyoManager::fillPuyo(int i, bool fresh) {
    // Most frames find every column full.
    int first = 0;
    while (first < N && (puyos[i][first] || !isGrid(i, first)))
        ++first;
    if (first == N)
        return;
    const int lock = findColumnLock(i);
    // Row where the search for a gem to drop continues. It only moves up, because the gems below
    // it have already been handed out.
    int n = -1;
    for (int j = first; j < N; ++j) {
        if (puyos[i][j] || !isGrid(i, j))
            continue;
        if (n == -1 || n < j)
            n = j + 1;
        bool dropped = false;
        for (int k = n; k < N && !dropped; ++k) {
            Puyo* gem = puyos[i][k].get();
            if (!gem || !isGrid(i, k))
                continue;
            // A gem still on the move holds the column back until it settles.
            if (!gem->canSelect())
                return;
            if (lock != -1 && j <= lock) {
                if (k >= lock)
                    continue; // gems above a moai never fall below it
                engine::Log::print("i:%d    j:%d     jj:%d    lock_j:%d", i, j, k, lock);
            }
            // `gem` stays valid: the object does not move, only its ownership passes to the lower
            // cell.
            puyos[i][j] = std::move(puyos[i][k]);
            GameObject::noteChange();
            gem->setIJ(i, j);
            gem->moveTo(gem->x, cellY(j));
            n = k + 1;
            dropped = true;
        }
        if (dropped)
            continue;
        // New gems start at row 8 or higher, stacked in order. With rows 6 and 7 empty, the first
        // starts at row 8 and the second at row 9.
        if (n <= 7)
            n = 8;
        spawnPuyo(i, j, n, fresh);
        ++n;
    }
}

void PuyoManager::spawnPuyo(int i, int j, int spawnRow, bool fresh) {
    puyos[i][j] = std::make_unique<Puyo>();
    Puyo& gem = *puyos[i][j];
    gem.reset();
    // The gem stands in its cell before its colour is drawn, so that the
    // line test sees the cell as taken. Four colours at most can be barred
    // (two per axis), so a fresh draw always ends.
    int colour = randomizeType();
    // A fresh board must not begin with a finished line, so colours are drawn again until none
    // forms. Later refills take the first colour, which lets chains arise.
    if (fresh) {
        while (hasCombination(i, j, colour, -1, -1, true))
            colour = randomizeType();
    }
    gem.createSpriteWithType(colour);
    gem.addSpriteTo(layer, Util::LAYER_UI + 20);
    // The starting row is set only to work out the position above the board: row 8 gives y = 745
    // in an even column and 785 in an odd one. The real cell follows before the fall is started.
    gem.setIJ(i, spawnRow);
    gem.setPosByIJ(static_cast<int>(std::trunc(Util::POINT_CENTER.x - 280.0f)), 97);
    gem.setIJ(i, j);
    gem.moveTo(cellX(i), cellY(j));
    // Counting ends once the locks are on. The counter grows by one at a time, so testing for
    // equality cannot skip the threshold.
    if (!locksActive) {
        ++spawnCount;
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
    // The tile leaves the count on the hit that brings it to exactly 0, so a tile with 2 hit
    // points needs two.
    if (base->hp == 0)
        --dirtyCount;
}

void PuyoManager::checkPuyoAround(int i, int j) {
    wakeMoaiAround(i, j, true);
}

void PuyoManager::checkPuyoAroundForSpecial(int i, int j) {
    wakeMoaiAround(i, j, false);
}

// An ordinary match wakes both kinds of moai, and a line effect wakes only the plain kind next to
// its cells. One that is already breaking is passed over, so its animation does not start again.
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
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Board* overlay = overlays[i][j].get();
            if (!overlay)
                continue;
            if (overlay->breaking) {
                const int running =
                    overlay->image ? overlay->image->getNumberOfRunningActions() : 0;
                if (running == 1)
                    overlay->animationSeen = true;
                // An animation that has not begun and one that has ended both show no running
                // action. animationSeen tells them apart.
                if (overlay->animationSeen && running == 0) {
                    // A plain moai asks to be removed, which happens just below in the same frame;
                    // the other kind gets removeNewMoai() instead.
                    if (overlay->type == Board::typeMoai)
                        overlay->emptyRequested = true;
                    else if (overlay->type == Board::typePreMoai)
                        overlay->removeNewMoai();
                }
            }
            if (overlay->emptyRequested) {
                overlay->removeSprite();
                overlays[i][j].reset();
            }
        }
    }
}

// [SECTION] special gems --------------------------------------------------------------

void PuyoManager::useSpecialPuyo(int i, int j) {
    Puyo* gem = getObject(i, j);
    if (!gem)
        return;
    // Each kind ends with combine() for the gem itself: directly for the time gem, inside same()
    // or fireLine() for the others. An ordinary gem is left alone.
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

// Raises the counter without making a time gem; breakGroup() sees the total at its next ordinary
// break.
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
    // Drawn the way a new gem's colour is, so it may be one with no gem on the board; `count` then
    // stays 0.
    const int colour = randomizeType();
    int count = 0;
    for (int ci = 0; ci < N; ++ci) {
        for (int cj = 0; cj < N; ++cj) {
            Puyo* gem = puyos[ci][cj].get();
            if (hasBlockingOverlay(ci, cj) || !gem || gem->type != colour || gem->isSpecial() ||
                gem->isBreaking())
                continue;
            gem->addBanishShin();
            effectBreak(*gem, ci, cj);
            checkPuyoAround(ci, cj);
            // combine() has just set this flag. Cleared at once, it makes canCombine() refuse the
            // gem, so no run can include it.
            gem->justCombined = false;
            ++count;
        }
    }
    checkPuyoAround(i, j);
    ++breakCounter;
    // The loop skips special gems, so the multi gem is broken here on its own and is not part of
    // `count`.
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
    // Breaking has to start before the gem fires. If two line gems reach each other, the second
    // effect finds the first already breaking and passes over it, which ends the recursion.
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

void PuyoManager::fireLine(int i, int j, bool alongRow) {
    Puyo* line = getObject(i, j);
    if (!line)
        return;
    AudioManager::playEff(soundLineGem);
    int count = 0;
    for (int k = 0; k < N; ++k) {
        const int ci = alongRow ? k : i;
        const int cj = alongRow ? j : k;
        // A cell with a moai takes the effect on the moai, of either kind, and the gem under it is
        // neither broken nor counted.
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
    line->combine();
    checkPuyoAroundForSpecial(i, j);
    hitBoard(i, j);
    // `count` holds the gems this line broke itself; a special gem set off on the way reports its
    // own.
    if (GameScene* gameScene = scene())
        gameScene->doCombineCalculation(count, true, 0);
}

// [SECTION] move check and reshuffle -----------------------------------------------

void PuyoManager::runMoveCheck(bool knownInMotion) {
    // Only a full board at rest without a move gets past this line, since movesLeft() also answers
    // true while something moves.
    if (movesLeft(knownInMotion) || !isReadyToEnd())
        return;
    engine::Log::print("no more");
    if (GameScene* gameScene = scene())
        gameScene->doNoMore();
}

void PuyoManager::setMoveCheckVerification(bool on) {
    verifyMoveCheck = on;
}

PuyoManager::MoveCheckTally PuyoManager::getMoveCheckTally() {
    return moveCheckTally;
}

void PuyoManager::resetMoveCheckTally() {
    moveCheckTally = {};
}

bool PuyoManager::movesLeft(bool knownInMotion) {
    const std::uint64_t now = GameObject::changeCount();
    // The answer is kept until the change count differs, which spares a resting board the full
    // scan. A true given because of motion does not outlive it, since a landing gem notes a
    // change.
    if (!m_movesLeftKnown || now != m_movesLeftAt) {
        // A board in motion has a move, as findFirstCombination says.
        m_movesLeft = knownInMotion || findFirstCombination();
        m_movesLeftKnown = true;
        m_movesLeftAt = now;
    } else if (verifyMoveCheck) {
        // Verification only counts and logs a disagreement; the kept answer is still the one
        // returned.
        ++moveCheckTally.kept;
        if (findFirstCombination() != m_movesLeft) {
            ++moveCheckTally.mismatches;
            engine::Log::print("move check: kept %s, the board says %s",
                               m_movesLeft ? "a move" : "no move",
                               m_movesLeft ? "no move" : "a move");
        }
    }
    return m_movesLeft;
}

bool PuyoManager::isInMotion() const {
    for (const auto& column : puyos) {
        for (const auto& gem : column) {
            // swapTo() sets the swap speed and arrival sets it to zero, so a value above zero
            // stands for a running swap.
            if (gem && (gem->falling || gem->isBreaking() || gem->swapSpeed > 0.0f))
                return true;
        }
    }
    return false;
}

bool PuyoManager::findFirstCombination() const {
    static constexpr int di[] = {0, 0, -1, 1};
    static constexpr int dj[] = {-1, 1, 0, 0};
    // A board in motion gives no verdict wherever the moving gem is, so the
    // cheap look for one comes before the line tests.
    if (isInMotion())
        return true;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const Puyo* gem = puyos[i][j].get();
            if (!gem || !gem->canSelect())
                continue;
            // A special gem at rest counts as a move by itself, whatever lies around it.
            if (gem->isSpecial())
                return true;
            for (int d = 0; d < 4; ++d) {
                const int ni = i + di[d];
                const int nj = j + dj[d];
                // Tries the gem's colour in the neighbour's cell and leaves its own cell out. A
                // gem at (2,3) moved to (3,3) makes a line if (4,3) and (5,3) have its colour.
                // What the neighbour would gain is tested when the scan reaches it.
                if (isGrid(ni, nj) && hasCombination(ni, nj, gem->type, i, j, false))
                    return true;
            }
        }
    }
    return false;
}

void PuyoManager::clearAllPuyos() {
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            Puyo* gem = puyos[i][j].get();
            if (!gem || !isGrid(i, j))
                continue;
            // Starts the countdown again even for a gem already breaking, so the cells they hold
            // empty in the same tick. Tiles, moai and score are not touched.
            gem->combine();
            gem->justCombined = false;
        }
    }
    // The refill after the breaking then avoids finished lines, as on a new board.
    freshFill = true;
}
