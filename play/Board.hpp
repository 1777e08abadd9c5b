#pragma once

#include "engine/RefPtr.hpp"
#include "engine/Sprite.hpp"
#include "play/GameObject.hpp"

// One tile of the board: a base tile (clean cell, half-dirty or dirty panel,
// rock) or a moai overlay above one. The inherited `type` is the tile type;
// a panel's type follows its hit points as it is cleaned.
//
// The board manager owns every tile; an overlay is deleted by the manager
// once its breaking animation has ended (`emptyRequested`).
class Board : public GameObject {
public:
    static constexpr int typeClean = 0;
    static constexpr int typeHalfDirty = 1;
    static constexpr int typeDirty = 2;
    static constexpr int typeRock = 3;
    static constexpr int typeMoai = 4;
    static constexpr int typePreMoai = 5;

    Board();
    ~Board() override;

    void createSpriteWithHP(int t);
    void setHP(int newHp);
    // Shows the panel state of `newHp` (0, 1 or 2); the type follows.
    void changeSpriteWithHp(int newHp);
    // Starts the moai's breaking animation, or the pre-moai's transformation.
    void playMoaiBreaking();
    void removeAndFadeOut() { playMoaiBreaking(); }
    // The pre-moai's transformation has ended: it is a moai from now on.
    void removeNewMoai();

    [[nodiscard]] bool isMoaiKind() const { return type == typeMoai || type == typePreMoai; }
    // Moves on with every moai or pre-moai that starts waking, on any board:
    // until it moves, no overlay has anything to finish.
    [[nodiscard]] static std::uint64_t wakeCount() { return s_wakeCount; }

    int hp = 0;
    engine::RefPtr<engine::Sprite> image;
    bool breaking = false;
    bool animationSeen = false;
    bool emptyRequested = false;

private:
    void removeImage();

    inline static std::uint64_t s_wakeCount = 0;
};
