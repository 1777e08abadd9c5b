#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SceneTestSupport.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/RunTeardown.hpp"

namespace {

using engine::HttpClient;
using engine::KeyValueStore;

// Saves a value and sends a request as it is taken down, as a scene or the
// application object may.
void saveAndSend(const std::string& key) {
    KeyValueStore::getInstance()->setStringForKey(key, "saved on the way out");
    engine::HttpRequest request;
    request.url = "ftp://leaving.invalid/";
    request.tag = key;
    HttpClient::getInstance()->send(std::move(request));
}

class LeavingNode : public engine::Node {
public:
    void onExit() override {
        saveAndSend("scene");
        Node::onExit();
    }
};

class RunTeardownTest : public scenetest::SceneFixture {};

// Whatever the scenes and the caller's own objects save on their way out is
// on disk once the run has ended, and whatever they send is cancelled with
// the client rather than left with one that outlives the run.
TEST_F(RunTeardownTest, WhatLeavingPartsSaveAndSendIsFlushedAndCancelled) {
    const std::string path = KeyValueStore::getInstance()->getDatabasePath();
    ASSERT_FALSE(path.empty());
    auto scene = startScene();
    scene->addChild(engine::makeRef<LeavingNode>());
    runFrames(1);
    scene = nullptr;

    engine::RunTeardown::run([] { saveAndSend("application"); });

    EXPECT_EQ(HttpClient::getInstance()->pendingCount(), 0u);
    const KeyValueStore reader(path);
    EXPECT_EQ(reader.getStringForKey("scene"), "saved on the way out");
    EXPECT_EQ(reader.getStringForKey("application"), "saved on the way out");
}

} // namespace
