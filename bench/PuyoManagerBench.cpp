// Frame costs of the board manager: a full board at rest, the frame in which
// a line breaks (on a board built for it, and on a board in play), the mean
// frame of a whole-board break, refill and fall, one full move check of a
// board at rest, and the question whether a board in motion is settled.

#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/Director.hpp"
#include "engine/Layer.hpp"
#include "engine/Scene.hpp"
#include "play/PuyoManager.hpp"
#include "screen/Util.hpp"
#include "tests/play/TestWorld.hpp"

namespace {

constexpr float frameTime = 1.0f / 60.0f;

// The engine state a board needs: a view, a private store, silent audio, a
// running scene with a layer for the sprites.
class World {
public:
    World() {
        m_world.open("board-bench", std::nullopt);
        auto scene = engine::Scene::create();
        layer = engine::Layer::create();
        scene->addChild(layer);
        engine::Director::getInstance()->runWithScene(scene);
        engine::Director::getInstance()->mainLoop(0.0f);
    }
    ~World() {
        layer = nullptr;
        engine::Director::reset();
        m_world.close();
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    engine::RefPtr<engine::Layer> layer;

private:
    puyotest::TestWorld m_world;
};

bool atRest(const PuyoManager& board) {
    if (!board.isReadyToEnd() || board.needCheckCombination())
        return false;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Puyo* gem = board.getObject(i, j);
            if (gem && !gem->canSelect())
                return false;
        }
    }
    return true;
}

void settle(PuyoManager& board) {
    for (int n = 0; n < 60 * 30 && !atRest(board); ++n)
        board.update(frameTime);
}

// A stage-1 board filled and at rest, with at least one move left.
void restingBoard(PuyoManager& board, World& world) {
    for (long seed = 1; seed < 100; ++seed) {
        srand48(seed);
        board.initGameBoard(world.layer.get(), 1);
        settle(board);
        if (board.findFirstCombination())
            return;
    }
}

std::unique_ptr<PuyoManager> newRestingBoard(World& world) {
    auto board = std::make_unique<PuyoManager>();
    restingBoard(*board, world);
    return board;
}

void placeGem(PuyoManager& board, World& world, int i, int j, int colour) {
    Puyo& gem = *board.placePuyo(i, j, std::make_unique<Puyo>());
    gem.reset();
    gem.createSpriteWithType(colour);
    gem.addSpriteTo(world.layer.get(), Util::LAYER_UI + 20);
    gem.setIJ(i, j);
    gem.setPos(Util::POINT_CENTER.x - 280.0f + 80.0f * static_cast<float>(i),
               137.0f + 81.0f * static_cast<float>(j));
}

// No line and no move anywhere, except a column of three of colour 5 at
// column 6 that the next check breaks.
void boardWithALine(PuyoManager& board, World& world) {
    board.initGameBoard(world.layer.get(), 1);
    board.setPuyoTypes({1, 2, 3, 4, 5, 6});
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j)
            placeGem(board, world, i, j, j < 3 && i == 6 ? 5 : (i + 2 * j) % 5);
    }
    board.setFreshFill(false);
    board.getObject(6, 0)->setNeedCheck(true);
}

void BM_UpdateAtRest(benchmark::State& state) {
    World world;
    const auto board = newRestingBoard(world);
    for (auto _ : state)
        board->update(frameTime);
}
BENCHMARK(BM_UpdateAtRest);

void BM_BreakingFrame(benchmark::State& state) {
    World world;
    auto board = std::make_unique<PuyoManager>();
    for (auto _ : state) {
        state.PauseTiming();
        boardWithALine(*board, world);
        state.ResumeTiming();
        board->update(frameTime);
    }
}
BENCHMARK(BM_BreakingFrame);

// Every frame from the breaking of the whole board to the next rest: breaking
// ticks, the fresh refill of 64 gems and their fall.
void BM_WholeBoardCycleFrame(benchmark::State& state) {
    World world;
    const auto board = newRestingBoard(world);
    long frames = 0;
    for (auto _ : state) {
        if (atRest(*board)) {
            state.PauseTiming();
            board->clearAllPuyos();
            state.ResumeTiming();
        }
        board->update(frameTime);
        ++frames;
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_WholeBoardCycleFrame);

// The check asked afresh, as the board asks it after a change: the gem that
// changed read again (the board keeps the others), then the move test.
void BM_FullMoveCheck(benchmark::State& state) {
    World world;
    const auto board = newRestingBoard(world);
    Puyo& changed = *board->getObject(3, 3);
    for (auto _ : state) {
        changed.markChanged();
        benchmark::DoNotOptimize(board->findFirstCombination());
    }
}
BENCHMARK(BM_FullMoveCheck);

// The board's frame alone, for the count of its instructions.
[[gnu::noinline]] void breakingUpdate(PuyoManager& board) {
    board.update(frameTime);
}

// The frame that breaks a line on a board in play, which keeps its gems and
// tiles: a board at rest whose three lowest gems of column 6 are made one
// colour. The frames after it, until the board rests again, run untimed.
void BM_BreakingFrameInPlay(benchmark::State& state) {
    World world;
    const auto board = newRestingBoard(world);
    int colour = 0;
    for (auto _ : state) {
        state.PauseTiming();
        colour = (colour + 1) % 5;
        for (int j = 0; j < 3; ++j) {
            Puyo& gem = *board->getObject(6, j);
            gem.setSpecialKind(Puyo::kindNone);
            gem.setColour(colour);
            gem.setNeedCheck(true);
        }
        state.ResumeTiming();
        breakingUpdate(*board);
        state.PauseTiming();
        settle(*board);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BreakingFrameInPlay);

// The built-in player's question before every move, asked in every frame: on
// a board whose refill is falling, so that the gems it asks about move.
void BM_IsSettledWhileFalling(benchmark::State& state) {
    World world;
    const auto board = newRestingBoard(world);
    board->clearAllPuyos();
    // The breaking is over and the new gems fall.
    for (int n = 0; n < 48; ++n)
        board->update(frameTime);
    for (auto _ : state)
        benchmark::DoNotOptimize(board->isSettled());
}
BENCHMARK(BM_IsSettledWhileFalling);

} // namespace

BENCHMARK_MAIN();
