/*
 * Plays the board with one finger through the Director's touch events, each gesture spread over
 * two calls of step. press puts the finger down and notes in m_pendingRelease where it will lift;
 * the next step lifts it and does nothing else, so a second press cannot begin while the finger is
 * down. Otherwise act answers the start button first, then open help, and asks the bot for a move
 * last.
 */
#include "desktop/bots/AutoPlayer.hpp"

#include "desktop/bots/ClassicBot.hpp"
#include "engine/Director.hpp"
#include "play/GameScene.hpp"
#include "play/PuyoManager.hpp"
#include "screen/Util.hpp"

AutoPlayer::AutoPlayer() : AutoPlayer(std::make_unique<ClassicBot>()) {}

AutoPlayer::AutoPlayer(std::unique_ptr<Bot> bot)
    : m_bot(bot ? std::move(bot) : std::make_unique<ClassicBot>()) {}

AutoPlayer::~AutoPlayer() = default;

engine::Vec2 AutoPlayer::cellCentre(int i, int j) {
    // Columns are 80 units apart and rows 81. With the screen's centre at x = 320, cell (2, 3)
    // lies at (200, 380).
    return {Util::POINT_CENTER.x - 280 + 80.0f * i, 137 + 81.0f * j};
}

void AutoPlayer::press(std::uint64_t frame, const engine::Vec2& at, const engine::Vec2& releaseAt) {
    engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::Began, {{0, at}});
    m_pendingRelease = releaseAt;
    m_releaseMoves = !(releaseAt == at);
    m_lastInput = frame;
}

void AutoPlayer::act(std::uint64_t frame, GameScene& game) {
    const engine::Vec2 offBoard(Util::POINT_CENTER.x, 40);
    if (game.isWaitingForStart()) {
        const engine::Vec2 start = game.getStartButtonPosition();
        press(frame, start, start);
        return;
    }
    if (game.isShortHelpUp() || game.isItemHelpUp()) {
        press(frame, offBoard, offBoard);
        return;
    }
    PuyoManager* board = game.getPuyoManager();
    if (!board || !game.acceptsInput(GameScene::Input::BoardTouch) || !board->isSettled())
        return;
    const auto move = m_bot->chooseMove(game, *board);
    if (!move)
        return;
    ++m_moves;
    m_lastMove = move;
    const engine::Vec2 from = cellCentre(move->i, move->j);
    // A negative ti marks a tap: the finger lifts where it landed, and step sends no move event.
    const engine::Vec2 to = move->ti < 0 ? from : cellCentre(move->ti, move->tj);
    press(frame, from, to);
}

void AutoPlayer::step(std::uint64_t frame) {
    auto* director = engine::Director::getInstance();
    if (m_pendingRelease) {
        if (m_releaseMoves)
            director->dispatchTouches(engine::TouchPhase::Moved, {{0, *m_pendingRelease}});
        director->dispatchTouches(engine::TouchPhase::Ended, {{0, *m_pendingRelease}});
        m_pendingRelease.reset();
        m_lastInput = frame;
        return;
    }
    GameScene* game = GameScene::getInstance();
    // Only when the game scene is the one on screen (not while a fade runs).
    if (!game || game->isEnded() || !game->getParent() ||
        director->getRunningScene() != game->getParent())
        return;
    act(frame, *game);
}
