// The planner's play-out of a move against the real board: whole attempts
// by the planner, in-process; each chosen move is played out on the model
// of the board the bot looked at, with the colours of the new gems the real
// board drew in each column (the model cannot know them), and what the model
// settles to must be what the real board shows when it is next at rest:
// every gem's colour and kind, every panel's hits and where moai stand.
// Moves whose outcome hangs on timing the model leaves out are counted and
// passed over: a multi gem's colour, a moai opening once gems fall, a line
// breaking while other gems still fall.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "desktop/bots/AutoPlayer.hpp"
#include "desktop/bots/BoardModel.hpp"
#include "desktop/runner/Runner.hpp"
#include "desktop/runner/RunnerOptions.hpp"
#include "play/GameScene.hpp"
#include "play/PuyoManager.hpp"
#include "tests/support/TempDir.hpp"

namespace {

constexpr int kN = BoardModel::kSize;

struct Attempt {
    int stage;
    int seed;
};

class PlayOutTest : public testing::TestWithParam<Attempt> {};

bool anyWaking(const BoardModel& m);

int overlayCount(const BoardModel& m) {
    int n = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            n += m.at(i, j).overlay != BoardModel::Overlay::None ? 1 : 0;
    return n;
}

int multiGems(const BoardModel& m) {
    int n = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            n += m.hasGem(i, j) && m.at(i, j).kind == BoardModel::kMulti ? 1 : 0;
    return n;
}

bool waking(BoardModel::Overlay o) {
    return o == BoardModel::Overlay::MoaiBreaking || o == BoardModel::Overlay::PreMoaiTurning;
}

bool anyWaking(const BoardModel& m) {
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            if (waking(m.at(i, j).overlay))
                return true;
    return false;
}

// The first cell where the two differ, or an empty text.
std::string firstDifference(const BoardModel& predicted, const BoardModel& real) {
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            const BoardModel::Cell& p = predicted.at(i, j);
            const BoardModel::Cell& r = real.at(i, j);
            const bool sameOverlay = (p.overlay == BoardModel::Overlay::None) ==
                                         (r.overlay == BoardModel::Overlay::None) &&
                                     !waking(p.overlay);
            if (p.colour != r.colour || p.kind != r.kind || p.hp != r.hp || !sameOverlay)
                return "cell (" + std::to_string(i) + ", " + std::to_string(j) + "): model " +
                       std::to_string(p.colour) + "/" + std::to_string(p.kind) + "/hp " +
                       std::to_string(p.hp) + ", board " + std::to_string(r.colour) + "/" +
                       std::to_string(r.kind) + "/hp " + std::to_string(r.hp);
        }
    return "";
}

TEST_P(PlayOutTest, EveryMovePlaysOutAsOnTheBoard) {
    const Attempt attempt = GetParam();
    const testsupport::TempDir data;
    const auto parsed = RunnerOptions::parse(
        {"--headless", "--start", "game", "--stage", std::to_string(attempt.stage), "--seed",
         std::to_string(attempt.seed), "--epoch", "0", "--autoplay", "--bot", "planner",
         "--exit-on-result", "--data-dir", data.path()},
        false);
    ASSERT_TRUE(parsed.options) << parsed.error;

    struct Pending {
        BoardModel model;
        Bot::Move move;
        int reshuffles = 0;
        BoardModel::NewGems newGems;
        // Some line broke while other gems were still falling, or a moai
        // opened its cell once the gems of its step had begun to fall (the
        // model has it gone before they fall).
        bool interleaved = false;
    };
    int overlays = 0;
    bool fallBegun = false; // in the frame before: some gem falls, or none breaks
    std::set<const Puyo*> breaking;
    std::optional<Pending> pending;
    std::set<const Puyo*> alive;
    int compared = 0;
    int skipped = 0;
    int moves = 0;

    Runner runner(*parsed.options);
    ASSERT_TRUE(runner.begin(std::nullopt));
    std::optional<BoardModel> seen; // the board at the end of the last frame
    for (bool running = true; running;) {
        running = runner.advance();
        const GameScene* game = GameScene::getInstance();
        const PuyoManager* board = game ? game->getPuyoManager() : nullptr;
        if (!board || !runner.player())
            continue;
        if (runner.player()->moveCount() != moves && seen) {
            moves = runner.player()->moveCount();
            // The bot chose at the start of this frame, on the board at rest
            // that `seen` holds: the previous move has settled there.
            if (pending && pending->reshuffles == game->getReshuffleCount()) {
                BoardModel model = pending->model;
                const int multiBefore = multiGems(model);
                model.setNewGems(&pending->newGems);
                // A touch on a special gem fires it where it stands, whatever
                // swipe follows; the model is told so.
                Bot::Move move = pending->move;
                if (model.isSpecial(move.i, move.j))
                    move.ti = move.tj = -1;
                const BoardModel::Gains gains = model.play(move, nullptr);
                // The colour a multi gem breaks is drawn among others; the
                // model's guess is not the board's.
                // And the bot moves as soon as the gems rest, while a moai
                // may still be waking: its cell opens at a moment the model
                // does not know, before or after the move.
                // The model plays in whole steps; the board breaks a line of
                // resting gems while others still fall, which can end
                // otherwise.
                // A moai that wakes and opens within the move opens when its
                // animation ends, which the model's whole steps do not know.
                if (multiBefore + gains.multiGemsMade - multiGems(model) > 0 ||
                    anyWaking(pending->model) || anyWaking(*seen) || pending->interleaved ||
                    overlayCount(*seen) < overlayCount(pending->model)) {
                    ++skipped;
                } else {
                    ++compared;
                    EXPECT_EQ(firstDifference(model, *seen), "")
                        << "stage " << attempt.stage << " seed " << attempt.seed << ", move "
                        << moves - 1 << ": (" << pending->move.i << ", " << pending->move.j
                        << ") to (" << pending->move.ti << ", " << pending->move.tj << ")";
                }
            } else if (pending) {
                ++skipped; // reshuffled
            }
            pending = Pending{*seen, *runner.player()->lastMove(), game->getReshuffleCount(), {}};
        }
        // The gems made in this frame, bottom first in each column.
        std::set<const Puyo*> now;
        std::set<const Puyo*> nowBreaking;
        bool newlyBreaking = false;
        bool falling = false;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j)
                if (const Puyo* gem = board->getObject(i, j)) {
                    now.insert(gem);
                    if (gem->isBreaking()) {
                        nowBreaking.insert(gem);
                        newlyBreaking = newlyBreaking || !breaking.count(gem);
                    } else if (!gem->canSelect()) {
                        falling = true;
                    }
                    if (pending && !alive.count(gem))
                        pending->newGems.columns[static_cast<std::size_t>(i)].push_back(gem->type);
                }
        alive = std::move(now);
        breaking = std::move(nowBreaking);
        int overlaysNow = 0;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j)
                overlaysNow += board->getOverlay(i, j) ? 1 : 0;
        if (pending && ((newlyBreaking && falling) || (overlaysNow < overlays && fallBegun)))
            pending->interleaved = true;
        overlays = overlaysNow;
        fallBegun = falling || breaking.empty();
        seen = BoardModel::fromBoard(*board);
        // The bots see no more than the screen shows; the rules checked
        // here also need what only the game knows.
        std::array<int, 5> colours{};
        for (std::size_t k = 0; k < colours.size(); ++k)
            colours[k] = board->getPuyoTypes()[k] - 1;
        seen->setColours(colours);
        seen->setLocksActive(board->isLocksActive());
        seen->setBreakCounter(board->getBreakCounter());
    }
    EXPECT_EQ(runner.finish(), 0);
    // A third of the moves at least are compared.
    EXPECT_GE(3 * compared, compared + skipped)
        << "stage " << attempt.stage << ": " << compared << " compared, " << skipped << " skipped";
}

INSTANTIATE_TEST_SUITE_P(AFewStages, PlayOutTest,
                         testing::Values(Attempt{5, 1}, Attempt{10, 5}, Attempt{20, 2},
                                         Attempt{38, 3}, Attempt{47, 2}, Attempt{69, 1},
                                         Attempt{80, 1}));

} // namespace
