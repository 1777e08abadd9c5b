// What the action manager adds to the actions it steps: a frame of N nodes
// in a running scene, each with one long wait running, against the same
// actions stepped from a plain array (the floor: the actions' own work).
// `perAction` is the time of one action's step in the frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/ActionManager.hpp"
#include "engine/Animate.hpp"
#include "engine/Animation.hpp"
#include "engine/DelayTime.hpp"
#include "engine/Director.hpp"
#include "engine/RepeatForever.hpp"
#include "engine/Scene.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrame.hpp"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Long enough never to end within a benchmark.
constexpr float kForever = 1.0e9f;

struct RunningScene {
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    std::vector<engine::RefPtr<engine::Node>> nodes;

    explicit RunningScene(int count) {
        engine::Director::reset();
        engine::Director::getInstance()->runWithScene(scene);
        for (int k = 0; k < count; ++k) {
            auto node = engine::Node::create();
            scene->addChild(node);
            nodes.push_back(node);
        }
    }
    ~RunningScene() { engine::Director::reset(); }
    RunningScene(const RunningScene&) = delete;
    RunningScene& operator=(const RunningScene&) = delete;
};

[[gnu::noinline]] void managerFrame(engine::ActionManager& manager, std::uint64_t frame) {
    manager.update(kFrame, frame);
}

[[gnu::noinline]] void arrayFrame(const std::vector<engine::RefPtr<engine::DelayTime>>& actions) {
    for (const auto& action : actions) {
        action->step(kFrame);
        if (action->isDone())
            benchmark::DoNotOptimize(action.get());
    }
}

void countPerAction(benchmark::State& state, int count) {
    state.counters["perAction"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The director's manager stepping what runs, frame after frame.
void runManagerFrames(benchmark::State& state, int count) {
    engine::ActionManager& manager = *engine::Director::getInstance()->getActionManager();
    std::uint64_t frame = engine::Director::getInstance()->getTotalFrames() + 1;
    for (auto _ : state)
        managerFrame(manager, frame++);
    countPerAction(state, count);
}

void BM_ActionManagerFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RunningScene world(count);
    for (const auto& node : world.nodes)
        node->runAction(engine::DelayTime::create(kForever));
    runManagerFrames(state, count);
}

void BM_FlatArrayFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RunningScene world(count);
    std::vector<engine::RefPtr<engine::DelayTime>> actions;
    for (const auto& node : world.nodes) {
        auto action = engine::DelayTime::create(kForever);
        action->startWithTarget(node.get());
        actions.push_back(action);
    }
    for (auto _ : state)
        arrayFrame(actions);
    countPerAction(state, count);
}

// The gems' own animations: N sprites each showing seven pictures of 0.15 s
// over and over, as sparkling and special gems do, stepped by the manager.
void BM_AnimateFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RunningScene world(0);
    std::vector<engine::RefPtr<engine::SpriteFrame>> frames;
    for (int k = 1; k <= 7; ++k)
        frames.push_back(engine::makeRef<engine::SpriteFrame>(
            "jewel_" + std::to_string(k), nullptr, engine::Rect{0, 0, 80.0f + k, 80}, false,
            engine::Vec2{}, engine::Size{80.0f + k, 80}));
    const auto animation = engine::Animation::create(frames, 0.15f);
    for (int k = 0; k < count; ++k) {
        auto sprite = engine::Sprite::createWithSpriteFrame(frames[0]);
        world.scene->addChild(sprite);
        sprite->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
    }
    runManagerFrames(state, count);
}

} // namespace

BENCHMARK(BM_ActionManagerFrame)->Arg(1000);
BENCHMARK(BM_FlatArrayFrame)->Arg(1000);
BENCHMARK(BM_AnimateFrame)->Arg(1000);

BENCHMARK_MAIN();
