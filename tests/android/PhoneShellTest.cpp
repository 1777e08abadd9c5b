/*
 * Plays the phone's side against PhoneShell: settings, surface, frames, touches, Back, pause and
 * resume go in by direct calls, and the tests read back what the game got. Touches and Back come
 * out in the journal of a recording layer, messages in a LogCapture, host calls in a
 * TraceRecorder, and steps and draws in the shell's own counters. The fixture installs a host that
 * answers neutrally before it makes the shell. Where settings matter they are given before the
 * first surface, because that surface launches the game.
 */
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "android/PhoneShell.hpp"
#include "desktop/window/EglOffscreen.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HostAccess.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Layer.hpp"
#include "engine/Scene.hpp"
#include "online/AppSettings.hpp"
#include "screen/Util.hpp"
#include "tests/support/EngineFixture.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace {

using Finger = PhoneShell::Finger;
using testsupport::LogCapture;

// A sixtieth of a second is 16,666,666.67 ns; rounding up means that a frame of this length is
// never short of one step.
constexpr std::int64_t kStepNanos = 16'666'667;

// Every host method is there and answers the neutral value.
class QuietHost : public engine::HostAccess {
protected:
    engine::HostResult invokeStatic(const char*, const char*, const char* signature,
                                    const std::vector<engine::HostArg>&) override {
        // The kind follows the method's signature, so a caller expecting a string or a number gets
        // that kind; the value fields stay as they were constructed.
        engine::HostResult result;
        resultKind(signature, result.kind);
        result.found = true;
        return result;
    }
};

// Notes every touch event (phase, then "id@x,y" per finger) and Back.
class RecordingLayer : public engine::Layer {
public:
    // The journal is held by reference and has to outlive the layer, which the scene may keep
    // after launchWithRecorder has returned.
    explicit RecordingLayer(std::vector<std::string>& journal) : m_journal(journal) {
        // In this mode a handler gets all the fingers of an event in one vector, so a move of two
        // fingers becomes one journal line rather than two.
        setTouchMode(engine::TouchMode::AllAtOnce);
        setTouchEnabled(true);
        setKeypadEnabled(true);
    }
    void onTouchesBegan(const std::vector<engine::Touch*>& ts) override { note("began", ts); }
    void onTouchesMoved(const std::vector<engine::Touch*>& ts) override { note("moved", ts); }
    void onTouchesEnded(const std::vector<engine::Touch*>& ts) override { note("ended", ts); }
    void onTouchesCancelled(const std::vector<engine::Touch*>& ts) override {
        note("cancelled", ts);
    }
    void onKeyBackClicked() override { m_journal.push_back("back"); }

private:
    // Finger 0 at (110, 850) and finger 1 at (310, 650) give "moved 0@110,850 1@310,650". The %g
    // format keeps six significant digits, so 88.88889 is written 88.8889, and the expected
    // strings rely on that.
    void note(const char* what, const std::vector<engine::Touch*>& ts) {
        std::string line = what;
        for (const engine::Touch* t : ts) {
            char point[64];
            std::snprintf(point, sizeof point, " %d@%g,%g", t->getId(), t->getLocation().x,
                          t->getLocation().y);
            line += point;
        }
        m_journal.push_back(line);
    }
    std::vector<std::string>& m_journal;
};

class PhoneShellTest : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        AppSettings::instance().resetToDefaults();
        // A fixed seed makes what the game draws at random the same on every run.
        Util::setSeedOverride(1);
        engine::HostAccess::install(&m_host);
        m_shell = std::make_unique<PhoneShell>();
    }
    void TearDown() override {
        // The shell goes first, while the engine that the base fixture takes down is still there.
        m_shell.reset();
        Util::setSeedOverride(std::nullopt);
        AppSettings::instance().resetToDefaults();
        EngineFixture::TearDown();
    }

    // Launched on a surface of that size, showing a scene that records what
    // reaches it.
    void launchWithRecorder(int width, int height) {
        // The files folder has to be known before the surface launches the game; otherwise the
        // launch logs that there is no writable folder.
        m_shell->configure({{PhoneShell::kFilesDir, m_data.path()}});
        m_shell->surfaceCreated(width, height);
        auto scene = engine::Scene::create();
        scene->addChild(engine::makeRef<RecordingLayer>(m_journal));
        // The launch has put up its own scene, so this one replaces it. The first frame runs one
        // step even for a time of 0, which lets the director make the switch before any touch is
        // sent.
        engine::Director::getInstance()->replaceScene(scene);
        m_shell->frame(0);
        // Whatever reached the layer while the scene was set up is forgotten, so a test sees just
        // its own events.
        m_journal.clear();
    }

    QuietHost m_host;
    std::unique_ptr<PhoneShell> m_shell;
    std::vector<std::string> m_journal;
};

TEST_F(PhoneShellTest, TouchesArriveInDesignUnitsAsThePhoneReportsThem) {
    struct Row {
        int width, height;
        std::vector<std::string> expected;
        const char* reason;
    };
    // A pixel is divided by the scale after y is turned over. On 720x1280 the scale is 720/640 =
    // 1.125, so (100, 100) becomes 100/1.125 = 88.8889 and (1280-100)/1.125 = 1048.89. On 768x1024
    // it is 1024/960 = 1.0667, which gives 93.75 and 866.25.
    const std::vector<Row> rows = {
        {640,
         960,
         {"began 0@100,860", "began 1@300,660", "moved 0@110,850 1@310,650", "ended 0@110,850",
          "cancelled 1@310,650"},
         "the design size: only y turns over"},
        {720,
         1280,
         {"began 0@88.8889,1048.89", "began 1@266.667,871.111",
          "moved 0@97.7778,1040 1@275.556,862.222", "ended 0@97.7778,1040",
          "cancelled 1@275.556,862.222"},
         "a taller phone: the width spans 640 units"},
        {768,
         1024,
         {"began 0@93.75,866.25", "began 1@281.25,678.75",
          "moved 0@103.125,856.875 1@290.625,669.375", "ended 0@103.125,856.875",
          "cancelled 1@290.625,669.375"},
         "a wider screen: the height spans 960 units"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // The old shell is destroyed before the new one is made. Assigning alone would construct
        // the second while the first was still alive.
        m_shell.reset();
        m_shell = std::make_unique<PhoneShell>();
        launchWithRecorder(row.width, row.height);
        m_shell->touchBegan({0, 100, 100});
        m_shell->touchBegan({1, 300, 300});
        m_shell->touchesMoved({{0, 110, 110}, {1, 310, 310}});
        m_shell->touchEnded({0, 110, 110});
        m_shell->touchesCancelled({{1, 310, 310}});
        EXPECT_EQ(m_journal, row.expected);
    }
}

TEST_F(PhoneShellTest, ATouchAtNoPointIsDroppedWithALogLine) {
    launchWithRecorder(640, 960);
    LogCapture log;
    m_shell->touchBegan({0, std::nanf(""), 10});
    // Finger 0 has a proper point, but nothing of the event reaches the layer. The log count of 2
    // covers this call and the one before.
    m_shell->touchesMoved({{0, 10, 10}, {1, INFINITY, 10}});
    EXPECT_TRUE(m_journal.empty());
    EXPECT_EQ(log.count("at no point; dropped"), 2);
}

TEST_F(PhoneShellTest, BackReachesTheScene) {
    launchWithRecorder(640, 960);
    m_shell->backKey();
    EXPECT_EQ(m_journal, std::vector<std::string>{"back"});
}

TEST_F(PhoneShellTest, TheFirstSurfaceLaunchesAndALaterOneOnlyRestores) {
    testsupport::TraceRecorder trace;
    m_shell->surfaceCreated(640, 960);
    EXPECT_EQ(m_shell->launchCount(), 1);
    // The launch makes host calls of its own; they are cleared so that the loop at the end sees
    // only those of the second surface.
    trace.clear();
    LogCapture log;
    m_shell->surfaceCreated(640, 960);
    EXPECT_EQ(m_shell->launchCount(), 1);
    // The whole log is compared, so any further line from the second surface would fail here as
    // well.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"event_come_to_foreground"});
    for (const auto& event : trace.all())
        EXPECT_NE(event["event"], "host") << event.dump();
}

TEST_F(PhoneShellTest, FramesWithoutAGlContextDrawNothingAndSaySoOnce) {
    testsupport::TraceRecorder trace;
    LogCapture log;
    m_shell->configure({{PhoneShell::kFilesDir, m_data.path()}});
    m_shell->surfaceCreated(640, 960);
    // The first frame always runs one step and the next two are one step long each, which makes
    // the three steps expected below.
    for (int k = 0; k < 3; ++k)
        m_shell->frame(kStepNanos);
    EXPECT_EQ(m_shell->stepCount(), 3u) << "the game runs all the same";
    EXPECT_EQ(m_shell->framesDrawn(), 0u);
    // Three frames lacked a context, yet the message comes once; a line per frame would flood the
    // log.
    EXPECT_EQ(log.count("no GL context is current on the render thread"), 1);
    for (const std::string& text : trace.logTexts())
        EXPECT_EQ(text.find("GL context"), std::string::npos) << "drawing is not traced";
}

// As a phone's render thread has it: a context current, a framebuffer of the
// surface's size bound. The frame is a picture; after the context is thrown
// away and a new one made, the next frame (no step due) is the same picture.
TEST_F(PhoneShellTest, DrawsOnTheCurrentContextAndTheSameAfterItIsRecreated) {
    std::string why;
    // A machine without a usable EGL skips the test instead of failing it.
    auto context = EglOffscreen::create(320, 480, why);
    if (!context)
        GTEST_SKIP() << "no OpenGL ES through EGL: " << why;
    m_shell->configure({{PhoneShell::kFilesDir, m_data.path()}});
    m_shell->surfaceCreated(320, 480);
    for (int k = 0; k < 30; ++k)
        m_shell->frame(kStepNanos);
    EXPECT_EQ(m_shell->framesDrawn(), 30u);
    EXPECT_GT(m_shell->lastDrawCalls(), 0);
    // No time passes, so no step runs and the picture shows the state after the thirtieth frame.
    // The frame after the context is recreated passes 0 too, which makes the two pictures
    // comparable.
    m_shell->frame(0);
    const std::vector<std::uint8_t> before = context->readPixels();
    // Fails only if every byte is zero; a single byte of another value is enough to pass.
    EXPECT_NE(std::count(before.begin(), before.end(), 0), static_cast<long>(before.size()))
        << "not an empty frame";

    ASSERT_TRUE(context->recreateContext(why)) << why;
    // GL objects die with their context. This second call tells the shell that a new surface is
    // there, and the launch count below shows that the game was not started again.
    m_shell->surfaceCreated(320, 480);
    m_shell->frame(0);
    EXPECT_EQ(context->readPixels(), before);
    // Equal pixels alone would not reveal a GL error flag raised on the new context.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(m_shell->launchCount(), 1);
}

TEST_F(PhoneShellTest, EventsBeforeTheLaunchFindNothingToActOn) {
    m_shell->frame(kStepNanos);
    m_shell->touchBegan({0, 1, 1});
    m_shell->touchesMoved({{0, 2, 2}});
    m_shell->backKey();
    // A phone resumes its activity before the surface exists.
    m_shell->resume();
    m_shell->pause();
    // A change of size is no substitute for surfaceCreated: the launch count stays 0.
    m_shell->surfaceChanged(640, 960);
    EXPECT_EQ(m_shell->launchCount(), 0);
    EXPECT_EQ(m_shell->stepCount(), 0u);
    LogCapture log;
    // A surface without width is refused with a log line and does not count as a launch.
    m_shell->surfaceCreated(0, 960);
    EXPECT_EQ(m_shell->launchCount(), 0);
    EXPECT_EQ(log.count("cannot show the game"), 1);
}

TEST_F(PhoneShellTest, FramesRunFixedStepsOfTheShellsTime) {
    struct Row {
        std::int64_t elapsed;
        std::uint64_t steps; // run by this frame
        const char* reason;
    };
    // The rows run in order on one shell, since unused time carries over: two halves of 8,333,334
    // make 16,666,668, just over one step. After the frame of ten steps the next one runs 1, so
    // the six left out are not owed. INT64_MAX cannot be added to a positive remainder without
    // overflow, yet it must give the usual four.
    const Row rows[] = {
        {123'456'789, 1, "the first frame runs one step, whatever the time"},
        {kStepNanos, 1, "a sixtieth of a second"},
        {8'333'334, 0, "half of one: nothing due yet"},
        {8'333'334, 1, "the other half"},
        {3 * kStepNanos, 3, "a late frame catches up"},
        {10 * kStepNanos, 4, "at most four; the rest is dropped"},
        {kStepNanos, 1, "and then on as before"},
        {-kStepNanos, 0, "time never runs back"},
        {INT64_MAX, 4, "a wild time is a late frame"},
    };
    m_shell->surfaceCreated(640, 960);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const std::uint64_t before = m_shell->stepCount();
        m_shell->frame(row.elapsed);
        EXPECT_EQ(m_shell->stepCount() - before, row.steps);
        // Each step is exactly one director frame, so the two totals agree even after frames that
        // ran none or several.
        EXPECT_EQ(engine::Director::getInstance()->getTotalFrames(), m_shell->stepCount());
    }
}

TEST_F(PhoneShellTest, PauseAndResumeAreTheBackgroundAndTheForegroundOnce) {
    testsupport::TraceRecorder trace;
    m_shell->surfaceCreated(640, 960);
    m_shell->frame(0);
    // Counts the traced host calls of one name; each match adds 1 to n.
    const auto hostCalls = [&](const char* method) {
        int n = 0;
        for (const auto& event : trace.all())
            n += event["event"] == "host" && event["method"] == method;
        return n;
    };
    m_shell->pause();
    // The second pause, like the second resume below, must not reach the host again, so each count
    // stays at 1.
    m_shell->pause();
    EXPECT_EQ(hostCalls("stopAidSDKLoading"), 1);
    EXPECT_TRUE(engine::Director::getInstance()->isPaused());
    m_shell->frame(60 * kStepNanos);
    m_shell->resume();
    m_shell->resume();
    EXPECT_EQ(hostCalls("startAidSDKLoading"), 1);
    EXPECT_FALSE(engine::Director::getInstance()->isPaused());
    // The time away is no game time: the clock starts again.
    const std::uint64_t before = m_shell->stepCount();
    m_shell->frame(60 * kStepNanos);
    // Sixty steps' worth of time would run four steps on a going clock. One step shows that resume
    // starts the clock as if for a first frame.
    EXPECT_EQ(m_shell->stepCount() - before, 1u);
}

TEST_F(PhoneShellTest, SettingsFromTheHost) {
    struct Row {
        const char* key;
        const char* value;
        const char* logged; // a part of the one line it logs, or null
        const char* reason;
    };
    // 12345678901 does not fit in 32 bits. The epoch of twenty digits is beyond even an unsigned
    // 64-bit number, whose largest value is about 1.8e19, so it has to be refused rather than
    // wrapped.
    const Row rows[] = {
        {"seed", "12345678901", nullptr, "any 64-bit seed"},
        {"seed", "12abc", "is not a whole number", "a seed with letters"},
        {"epoch", "", "is not a time", "an empty epoch"},
        {"epoch", "99999999999999999999", "is not a time", "past any clock"},
        {"ad_network", "x", "unknown setting \"ad_network\"", "not a key of ours"},
        {"service_base_url", "https://example.invalid", nullptr, "the application's own"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        LogCapture log;
        // The files folder goes along in each row, or the complaint about a missing one would add
        // a second log line.
        m_shell->configure({{PhoneShell::kFilesDir, m_data.path()}, {row.key, row.value}});
        if (row.logged) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_NE(log.lines()[0].find(row.logged), std::string::npos) << log.lines()[0];
        } else {
            // The message is evaluated only when the check fails, so lines()[0] is not read from
            // an empty log.
            EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
        }
    }
    EXPECT_EQ(AppSettings::instance().get(AppSettings::kServiceBaseUrl), "https://example.invalid");
}

TEST_F(PhoneShellTest, WithoutAFilesFolderNothingIsWrittenAndNoHomeIsGuessed) {
    struct Row {
        const char* folder; // null: not given
        const char* reason;
    };
    const Row rows[] = {
        {nullptr, "the host gave none"},
        {"", "an empty one"},
        {"relative/files", "a relative one would land where the process runs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // The store is a single instance that would keep the path of the row before; destroying it
        // makes getInstance below start from the folder just configured.
        engine::KeyValueStore::destroyInstance();
        LogCapture log;
        std::map<std::string, std::string> settings;
        if (row.folder)
            settings[PhoneShell::kFilesDir] = row.folder;
        m_shell->configure(settings);
        EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath(), "");
        auto* store = engine::KeyValueStore::getInstance();
        EXPECT_EQ(store->getDatabasePath(), "");
        store->setIntegerForKey("KEY_SOUND", 1);
        store->flush();
        EXPECT_EQ(store->getIntegerForKey("KEY_SOUND"), 1) << "kept in memory";
        EXPECT_EQ(log.count("no writable folder from the host"), 1);
        // With the count above this means that the missing folder is the only complaint: neither
        // the write nor the flush adds one.
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // Both names are relative to the directory the process runs in, where a store with an empty or
    // relative folder would have left them.
    EXPECT_FALSE(std::filesystem::exists("tellumbo.sqlite"));
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

TEST_F(PhoneShellTest, AShellThatGaveNoSettingsGaveNoFilesFolder) {
    LogCapture log;
    // configure is never called here, so the surface itself has to settle that there is no folder.
    m_shell->surfaceCreated(640, 960);
    EXPECT_EQ(engine::FileUtils::getInstance()->getWritablePath(), "");
    EXPECT_EQ(log.count("no writable folder from the host"), 1);
}

} // namespace
