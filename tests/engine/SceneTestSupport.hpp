#pragma once

// Helpers for the scene-graph tests: a fixture that gives every test a fresh
// engine, frame stepping at 1/60 s, and nodes that report their lifecycle.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Director.hpp"
#include "engine/Layer.hpp"
#include "engine/Node.hpp"
#include "engine/Scene.hpp"
#include "tests/support/EngineFixture.hpp"

namespace scenetest {

constexpr float kFrame = 1.0f / 60.0f;

class SceneFixture : public testsupport::EngineFixture {
protected:
    static engine::Director& director() { return *engine::Director::getInstance(); }
    // The number of the frame that the next mainLoop runs.
    static std::uint64_t frame() { return director().getTotalFrames(); }
    static void runFrames(int count) {
        for (int i = 0; i < count; ++i)
            director().mainLoop(kFrame);
    }
    // A running scene for nodes that need to be in one.
    engine::RefPtr<engine::Scene> startScene() {
        auto scene = engine::Scene::create();
        director().runWithScene(scene);
        return scene;
    }
};

// A node in a running scene, both made in SetUp (frame 0, before the first
// mainLoop), for tests of what runs on one node.
class NodeFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        m_scene = startScene();
        m_node = engine::Node::create();
        m_scene->addChild(m_node);
    }
    // The nodes go before the fixture's own members, which they may still use.
    void TearDown() override {
        m_node = nullptr;
        m_scene = nullptr;
        SceneFixture::TearDown();
    }

    engine::RefPtr<engine::Scene> m_scene;
    engine::RefPtr<engine::Node> m_node;
};

// Writes its lifecycle into a shared journal and notes its own death.
class JournalNode : public engine::Node {
public:
    JournalNode(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal) {}
    ~JournalNode() override { m_journal.push_back(m_name + " deleted"); }
    void onEnter() override {
        m_journal.push_back(m_name + " enter");
        Node::onEnter();
    }
    void onExit() override {
        m_journal.push_back(m_name + " exit");
        Node::onExit();
    }
    void update(float) override { m_journal.push_back(m_name + " update"); }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

} // namespace scenetest
