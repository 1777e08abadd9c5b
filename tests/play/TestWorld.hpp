#pragma once

// The engine state the play tests and the board bench start from: the engine
// as a new process has it with a private store in a fresh folder under /tmp,
// a 640 × 960 view, the random seed (pinned when given) and a silenced log.
// Kept free of the test framework so the bench can use it too.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"
#include "engine/View.hpp"
#include "screen/Util.hpp"
#include "tests/support/EngineReset.hpp"

namespace puyotest {

class TestWorld {
public:
    // False, with nothing changed, when no folder could be made.
    bool open(const std::string& name, std::optional<long> seed) {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return false;
        m_dir = pattern;
        testsupport::EngineReset::all();
        engine::FileUtils::getInstance()->setWritablePath(m_dir + "/");
        auto* view = engine::Director::getInstance()->getView();
        view->setFrameSize(640, 960);
        view->setDesignResolutionSize(640, 960, engine::ResolutionPolicy::FixedWidth);
        if (seed)
            Util::setSeedOverride(seed);
        Util::init();
        // Dropped, not kept: the bench plays boards for millions of frames.
        m_oldLogSink = engine::Log::setSink([](const std::string&) {});
        return true;
    }

    // Call once the objects of the test are gone: what is left of the engine
    // (scenes, store) is taken down here.
    void close() {
        engine::Trace::setSink(nullptr);
        engine::Log::setSink(m_oldLogSink);
        testsupport::EngineReset::all();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
        m_dir.clear();
    }

private:
    std::string m_dir;
    engine::Log::Sink m_oldLogSink;
};

} // namespace puyotest
