/*
 * Ties a board object's recorded position to its container sprite and moves the shared change
 * count on when the object is made, moved or destroyed.
 */
#include "play/GameObject.hpp"

#include "engine/Node.hpp"

GameObject::GameObject() : sprite(engine::Sprite::create()) {
    noteChange();
}

GameObject::~GameObject() {
    noteChange();
    removeSprite();
}

void GameObject::addSpriteTo(engine::Node* parent) {
    if (parent && sprite)
        parent->addChild(sprite);
}

void GameObject::addSpriteTo(engine::Node* parent, int zOrder) {
    if (parent && sprite)
        parent->addChild(sprite, zOrder);
}

void GameObject::removeSprite() {
    if (!sprite)
        return;
    // A sprite that never made it into the tree still gets its actions stopped.
    if (sprite->getParent())
        sprite->removeFromParent(true);
    else
        sprite->cleanup();
    // Dropping the reference makes a second call return early, so the destructor can follow an
    // explicit removal.
    sprite = nullptr;
}

void GameObject::setPosition(float newX, float newY) {
    noteChange();
    x = newX;
    y = newY;
    if (sprite)
        sprite->setPosition(newX, newY);
}
