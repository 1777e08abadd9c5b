#pragma once

#include <cstdint>

#include "engine/RefPtr.hpp"
#include "engine/Sprite.hpp"

namespace engine {
class Node;
}

// Common state of the board's things (gems and tiles): a recorded position and
// an empty container sprite that holds every picture of the object.
//
// Lifetime: the board manager owns each object through std::unique_ptr. The
// container sprite is shared with the scene tree it is added to; destroying
// the object takes the sprite out of that tree (removeSprite).
//
// Every change to what the board's checks read of a gem or a tile (a position,
// the motion, the colour or kind, a tile type, an object made or destroyed)
// moves one count on, so that a check can keep its answer for as long as the
// count stands still. The count is shared by every board: a change anywhere
// makes each of them look again, which costs a check and is never wrong.
class GameObject {
public:
    GameObject();
    virtual ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    void addSpriteTo(engine::Node* parent);
    void addSpriteTo(engine::Node* parent, int zOrder);
    // Takes the sprite out of its parent, stopping its actions, and forgets it.
    void removeSprite();
    // Records the position and moves the sprite there.
    void setPosition(float newX, float newY);

    [[nodiscard]] static std::uint64_t changeCount() { return s_changeCount; }
    // For the owner's own changes to the grids that hold the objects.
    static void noteChange() { ++s_changeCount; }

    float x = 0.0f;
    float y = 0.0f;
    float fallSpeed = 0.0f;
    int type = 0;
    engine::RefPtr<engine::Sprite> sprite;

private:
    inline static std::uint64_t s_changeCount = 0;
};
