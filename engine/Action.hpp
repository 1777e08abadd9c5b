#pragma once

#include <optional>

#include "engine/Ref.hpp"

namespace engine {

class Node;

// Something a node does over time on the engine clock. An action is started
// by Node::runAction, stepped once per frame by the action manager while the
// frame loop runs, and removed when it is done or stopped.
//
// Timing: an interval action of duration d started in frame F sees its first
// step in frame F + 1 (elapsed = dt) and finishes in the frame where its
// elapsed time reaches d (compared with a tolerance of 1e-6 s, so 30 frames of
// 1/60 s finish a 0.5 s action exactly). Instant actions run on their first
// step.
class Action : public Ref {
public:
    // Called when the action starts on `target`.
    virtual void startWithTarget(Node* target);
    // Called when the action is removed (done or stopped).
    virtual void stop();
    // One frame: advances by dt seconds.
    virtual void step(float dt) = 0;
    [[nodiscard]] virtual bool isDone() const = 0;

    [[nodiscard]] Node* getTarget() const { return m_target; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] int getTag() const { return m_tag; }

protected:
    Action() = default;
    Node* m_target = nullptr; // the node running it; the manager keeps it alive

private:
    int m_tag = -1;
};

// An action with a known duration; the building block of sequences.
class FiniteTimeAction : public Action {
public:
    [[nodiscard]] float getDuration() const { return m_duration; }
    // Seconds run so far; an instant action has none.
    [[nodiscard]] virtual double getElapsedSeconds() const { return 0.0; }

protected:
    explicit FiniteTimeAction(float duration) : m_duration(duration) {}
    float m_duration;
};

// Runs from 0 to its duration; subclasses implement update(t) with t in 0…1.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    [[nodiscard]] bool isDone() const override;
    // t: progress 0 … 1.
    virtual void update(float t) = 0;
    [[nodiscard]] double getElapsedSeconds() const override { return m_elapsed; }

    // Steps an action nested in a container by dt. Answers the part of dt left
    // over once the nested action has finished (so the next one can use it),
    // or nothing while it still runs.
    static std::optional<double> stepNested(FiniteTimeAction& nested, double dt);

protected:
    explicit ActionInterval(float duration) : FiniteTimeAction(duration) {}
    // Finished within the shared tolerance.
    [[nodiscard]] bool reachedDuration() const;
    double m_elapsed = 0.0;
    bool m_firstTick = true;
};

// Runs once, at its first step.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    [[nodiscard]] bool isDone() const override { return m_done; }
    virtual void execute() = 0;

protected:
    ActionInstant() : FiniteTimeAction(0.0f) {}
    bool m_done = false;
};

} // namespace engine
