#pragma once

// Shared fixture of the board tests: a private store, a 640 × 960 view, a
// running scene whose layer holds the board's sprites, the trace's sounds and
// log lines, and boards written as eight short texts (top row first).

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestWorld.hpp"
#include "engine/Director.hpp"
#include "engine/Layer.hpp"
#include "engine/Scene.hpp"
#include "engine/Trace.hpp"
#include "play/Board.hpp"
#include "play/GameScene.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"
#include "play/StageLayouts.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/play/BoardSteps.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace puyotest {

constexpr float frameTime = 1.0f / 60.0f;
using Rows = std::array<std::string, 8>;

// A board as the runner dumps it; prints one row a line on failure.
struct Picture {
    Rows rows;
    bool operator==(const Picture& other) const { return rows == other.rows; }
};

inline void PrintTo(const Picture& picture, std::ostream* os) {
    *os << "\n";
    for (const std::string& row : picture.rows)
        *os << "    " << row << "\n";
}

inline std::ostream& operator<<(std::ostream& os, const Picture& picture) {
    PrintTo(picture, &os);
    return os;
}

// Lines and moves of the background: colour (i + 2j) mod 5 has neither.
inline const Rows quietGems = {
    "40123401", // j = 7
    "23401234", //
    "01234012", //
    "34012340", //
    "12340123", //
    "40123401", //
    "23401234", //
    "01234012", // j = 0
};

inline const StageLayout cleanTiles = {"00000000", "00000000", "00000000", "00000000",
                                       "00000000", "00000000", "00000000", "00000000"};

// Sets the gem code at (i, j) of a board written top row first.
inline void put(Rows& rows, int i, int j, char code) {
    rows[static_cast<std::size_t>(7 - j)][i] = code;
}

inline float cellX(int i) {
    return Util::POINT_CENTER.x - 280.0f + 80.0f * static_cast<float>(i);
}
inline float cellY(int j) {
    return 137.0f + 81.0f * static_cast<float>(j);
}

// Any line of 3 among the plain gems of a dumped board.
inline bool hasAnyLine(const Rows& rows) {
    auto plain = [](char c) { return c >= '0' && c <= '5'; };
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const char g = rows[r][c];
            if (!plain(g))
                continue;
            if (c + 2 < 8 && rows[r][c + 1] == g && rows[r][c + 2] == g)
                return true;
            if (r + 2 < 8 && rows[r + 1][c] == g && rows[r + 2][c] == g)
                return true;
        }
    }
    return false;
}

class BoardFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_world.open("board-test", 1));

        auto scene = engine::Scene::create();
        layer = engine::Layer::create();
        scene->addChild(layer);
        engine::Director::getInstance()->runWithScene(scene);
        engine::Director::getInstance()->mainLoop(0.0f);
        m_ownBoard = std::make_unique<PuyoManager>();
        board = m_ownBoard.get();
    }

    // From here on the board is the one of a live game scene, which steps it
    // from its own frame.
    void useSceneBoard(engine::Layer* sceneLayer, PuyoManager* sceneBoard) {
        layer = engine::retainRef(sceneLayer);
        board = sceneBoard;
        m_sceneDrivesBoard = true;
    }

    // Runs the play screen of `stage` for a first frame and takes its board
    // from here on; `game` is that screen.
    void runGameScene(int stage) {
        UserEncryptionUtil::set("KEY_SELECTED_STAGE", stage);
        engine::Director::getInstance()->replaceScene(GameScene::createScene());
        engine::Director::getInstance()->mainLoop(0.0f);
        game = GameScene::getInstance();
        ASSERT_NE(game, nullptr);
        useSceneBoard(game, game->getPuyoManager());
    }

    void TearDown() override {
        board = nullptr;
        m_ownBoard.reset();
        layer = nullptr;
        engine::Director::reset();
        m_world.close();
    }

    // Tiles from a layout and gems from texts ('0'–'5' plain, 'M' 'T' 'H' 'V'
    // special of colour 0, '.' none), all at rest. Colours 0 … 4 are in play
    // and nothing is pending: no fresh fill, no lock.
    void build(const StageLayout& tiles, const Rows& gems) {
        board->reset();
        board->setLayer(layer.get());
        board->initBoardBG(tiles);
        board->setPuyoTypes({1, 2, 3, 4, 5, 6});
        for (int r = 0; r < 8; ++r) {
            for (int i = 0; i < 8; ++i)
                place(i, 7 - r, gems[r][i]);
        }
        board->setFreshFill(false);
    }

    Puyo* place(int i, int j, char code) {
        board->placePuyo(i, j, nullptr);
        if (code == '.')
            return nullptr;
        auto gem = std::make_unique<Puyo>();
        gem->reset();
        const bool plain = code >= '0' && code <= '5';
        gem->createSpriteWithType(plain ? code - '0' : 0);
        gem->addSpriteTo(layer.get(), Util::LAYER_UI + 20);
        gem->setIJ(i, j);
        gem->setPos(cellX(i), cellY(j));
        switch (code) {
        case 'M':
            gem->addMultiApple();
            break;
        case 'T':
            gem->addTimeItem();
            break;
        case 'H':
            gem->addHorizontalLineItem();
            break;
        case 'V':
            gem->addVerticalLineItem();
            break;
        default:
            break;
        }
        return board->placePuyo(i, j, std::move(gem));
    }

    [[nodiscard]] Picture picture() const { return {board->boardRows()}; }
    [[nodiscard]] Picture tilePicture() const { return {board->tileRows()}; }

    // One frame as the game runs it: actions first, then the board.
    void frame() {
        engine::Director::getInstance()->mainLoop(frameTime);
        if (!m_sceneDrivesBoard)
            board->update(frameTime);
    }
    void frames(int count) {
        for (int n = 0; n < count; ++n)
            frame();
    }

    [[nodiscard]] bool atRest() const {
        if (!board->isReadyToEnd() || !board->checkAllPuyoInPosition())
            return false;
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                const Puyo* gem = board->getObject(i, j);
                if (gem && !gem->canSelect())
                    return false;
            }
        }
        return true;
    }

    // Runs frames until the board rests (at most `limit`); false if it never does.
    bool settle(int limit = 60 * 20) {
        for (int n = 0; n < limit; ++n) {
            if (atRest() && !board->needCheckCombination())
                return true;
            frame();
        }
        return false;
    }

    // Runs frames until an idle sparkle has come and gone: the next one is
    // then 0.8 s of rest away. False if none came within `limit`.
    bool sparkleOnce(int limit = 60 * 5) {
        bool started = false;
        for (int n = 0; n < limit; ++n) {
            frame();
            const bool sparkling = anySparkling(*board);
            if (started && !sparkling)
                return true;
            started = started || sparkling;
        }
        return false;
    }

    // Runs frames until the swap of the gem now at (i, j) has ended.
    bool finishSwap(const Puyo* gem, int limit = 120) {
        for (int n = 0; n < limit; ++n) {
            frame();
            if (gem->swapI == -1 && gem->swapJ == -1)
                return true;
        }
        return false;
    }

    // How many effects played `file`.
    [[nodiscard]] long soundCount(const std::string& file) const {
        return m_trace.effectCount(file);
    }
    [[nodiscard]] std::vector<std::string> logTexts() const { return m_trace.logTexts(); }
    [[nodiscard]] long logCount(const std::string& text) const {
        const std::vector<std::string> texts = logTexts();
        return std::count(texts.begin(), texts.end(), text);
    }
    void forgetTrace() { m_trace.clear(); }

    PuyoManager* board = nullptr;
    GameScene* game = nullptr;
    engine::RefPtr<engine::Layer> layer;

private:
    testsupport::TraceRecorder m_trace;
    std::unique_ptr<PuyoManager> m_ownBoard;
    bool m_sceneDrivesBoard = false;
    TestWorld m_world;
};

} // namespace puyotest
