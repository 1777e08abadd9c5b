#pragma once

// The engine state the play tests and the board bench start from: a private
// store in a fresh folder under /tmp, a fresh Director on a 640 × 960 view,
// the random seed (pinned when given), silent audio and a silenced log.
// Kept free of the test framework so the bench can use it too.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/Trace.hpp"
#include "engine/View.hpp"
#include "shell/Util.hpp"

namespace puyotest {

class TestWorld {
public:
    // False, with nothing changed, when no folder could be made.
    bool open(const std::string& name, std::optional<long> seed) {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        m_dir = pattern;
        engine::FileUtils::getInstance()->setWritablePath(m_dir + "/");
        engine::KeyValueStore::destroyInstance();

        engine::Director::reset();
        auto* view = engine::Director::getInstance()->getView();
        view->setFrameSize(640, 960);
        view->setDesignResolutionSize(640, 960, engine::ResolutionPolicy::FixedWidth);
        if (seed)
            Util::setSeedOverride(seed);
        Util::init();
        engine::AudioEngine::getInstance()->setBackend(
            std::make_unique<engine::SilentAudioBackend>());
        m_oldLogSink = engine::Log::setSink([](const std::string&) {});
        return true;
    }

    // Call after Director::reset(), once nothing left can write to the store.
    void close() {
        engine::Trace::setSink(nullptr);
        engine::Log::setSink(m_oldLogSink);
        engine::KeyValueStore::destroyInstance();
        engine::FileUtils::getInstance()->setWritablePath("");
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
        m_dir.clear();
    }

private:
    std::string m_dir;
    engine::Log::Sink m_oldLogSink;
};

} // namespace puyotest
