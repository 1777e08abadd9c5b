// The runner in a real window on a virtual X display, driven and looked at
// from outside as a person would: xdotool moves the mouse, xwd reads the
// window's pixels back from the X server. Run under xvfb-run; skipped
// without a display or without the two tools.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.hpp"

namespace {

namespace fs = std::filesystem;

std::string shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        ::pclose(pipe);
    }
    return out;
}

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> rgb;
};

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
    return (std::uint32_t{b(0)} << 24) | (std::uint32_t{b(1)} << 16) | (std::uint32_t{b(2)} << 8) |
           b(3);
}

// An X window dump of a 24- or 32-bit TrueColor window (what Xvfb serves):
// a header of 25 big-endian words, the window name, the colour map, then
// rows of 32-bit pixels in the byte order the header states.
std::optional<Pixels> parseXwd(const std::string& bytes) {
    if (bytes.size() < 100)
        return std::nullopt;
    const std::uint32_t headerSize = bigEndian(bytes, 0);
    const std::uint32_t width = bigEndian(bytes, 16), height = bigEndian(bytes, 20);
    const std::uint32_t byteOrder = bigEndian(bytes, 28);
    const std::uint32_t bitsPerPixel = bigEndian(bytes, 44);
    const std::uint32_t bytesPerLine = bigEndian(bytes, 48);
    const std::uint32_t colours = bigEndian(bytes, 76);
    const std::size_t start = headerSize + std::size_t{colours} * 12;
    if (bitsPerPixel != 32 || width == 0 || height == 0 ||
        bytes.size() < start + std::size_t{bytesPerLine} * height)
        return std::nullopt;
    Pixels p{static_cast<int>(width), static_cast<int>(height), {}};
    p.rgb.reserve(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + std::size_t{y} * bytesPerLine + std::size_t{x} * 4;
            const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
            // Least significant byte first (0) is blue, green, red, pad.
            if (byteOrder == 0)
                p.rgb.push_back({b(2), b(1), b(0)});
            else
                p.rgb.push_back({b(1), b(2), b(3)});
        }
    }
    return p;
}

std::optional<Pixels> loadPng(const fs::path& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded)
        return std::nullopt;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!rgb)
        return std::nullopt;
    Pixels p{rgb->w, rgb->h, {}};
    const auto* bytes = static_cast<const unsigned char*>(rgb->pixels);
    for (int y = 0; y < rgb->h; ++y)
        for (int x = 0; x < rgb->w; ++x) {
            const unsigned char* px = bytes + y * rgb->pitch + x * 3;
            p.rgb.push_back({px[0], px[1], px[2]});
        }
    SDL_FreeSurface(rgb);
    return p;
}

class WindowUnderXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no display: run under xvfb-run";
        if (!haveTool("xdotool") || !haveTool("xwd"))
            GTEST_SKIP() << "xdotool and xwd are needed";
        m_dir = fs::temp_directory_path() /
                ("tellumbo-window-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "data");
    }
    void TearDown() override {
        m_runner.reset();
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    // Starts the runner in a window on the stage map with `script` (none when
    // empty) and `extra` options.
    void start(const std::string& script, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv{TELLUMBO_BINARY,
                                      "--start",
                                      "map",
                                      "--seed",
                                      "2",
                                      "--data-dir",
                                      (m_dir / "data").string(),
                                      "--trace",
                                      (m_dir / "trace").string()};
        if (!script.empty()) {
            std::ofstream(m_dir / "script") << script;
            argv.insert(argv.end(), {"--script", (m_dir / "script").string()});
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        testsupport::ChildProcess::Options options;
        options.stderrFile = (m_dir / "stderr").string();
        m_runner = std::make_unique<testsupport::ChildProcess>(argv, options);
        ASSERT_TRUE(m_runner->started());
        m_window = shell("timeout 20 xdotool search --sync --onlyvisible --name '^tellumbo$' "
                         "| head -n 1");
        while (!m_window.empty() && (m_window.back() == '\n'))
            m_window.pop_back();
        ASSERT_FALSE(m_window.empty()) << "no window appeared";
        std::istringstream geometry(shell("xdotool getwindowgeometry --shell " + m_window));
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("X=", 0) == 0)
                m_x = std::stoi(line.substr(2));
            if (line.rfind("Y=", 0) == 0)
                m_y = std::stoi(line.substr(2));
        }
    }

    // Waits until the window shows a drawn frame (the first scene running and
    // taking touches): a slow start, as under a sanitizer on a busy machine,
    // would otherwise eat the first input.
    void waitUntilDrawn() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto shown = parseXwd(shell("xwd -silent -id " + m_window))) {
                std::size_t lit = 0;
                for (const auto& px : shown->rgb)
                    lit += px[0] + px[1] + px[2] > 60 ? 1 : 0;
                if (lit * 2 > shown->rgb.size())
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the window never showed a frame";
    }

    // Waits for the run to end by itself and returns its trace.
    std::vector<nlohmann::json> finish() {
        const std::optional<int> status = m_runner->waitFor(std::chrono::seconds(60));
        if (!status) {
            ADD_FAILURE() << "the run did not end";
            return {};
        }
        EXPECT_EQ(*status, 0);
        std::vector<nlohmann::json> events;
        std::ifstream in(m_dir / "trace");
        for (std::string line; std::getline(in, line);)
            events.push_back(nlohmann::json::parse(line));
        return events;
    }

    // A Ctrl-drag from `fromCentre` to `toCentre` pixels off the window's
    // centre (640 × 960), along the diagonal.
    void ctrlDrag(int fromCentre, int toCentre) {
        const int cx = m_x + 320, cy = m_y + 480;
        std::ostringstream cmd;
        cmd << "xdotool mousemove " << cx + fromCentre << ' ' << cy + fromCentre
            << " keydown ctrl mousedown 1";
        const int steps = 8;
        for (int k = 1; k <= steps; ++k) {
            const int at = fromCentre + (toCentre - fromCentre) * k / steps;
            cmd << " sleep 0.05 mousemove " << cx + at << ' ' << cy + at;
        }
        cmd << " sleep 0.05 mouseup 1 keyup ctrl";
        shell(cmd.str());
    }

    // A drag by the left button through `points` (offsets from the window's
    // centre), a step every 50 ms.
    void drag(const std::vector<std::pair<int, int>>& points) {
        const int cx = m_x + 320, cy = m_y + 480;
        std::ostringstream cmd;
        cmd << "xdotool mousemove " << cx + points[0].first << ' ' << cy + points[0].second
            << " mousedown 1";
        for (std::size_t k = 1; k < points.size(); ++k)
            cmd << " sleep 0.05 mousemove " << cx + points[k].first << ' ' << cy + points[k].second;
        cmd << " sleep 0.05 mouseup 1";
        shell(cmd.str());
    }

    // Focus goes to the root window and back, as when the player switches
    // to another program (there is no window manager here).
    void loseFocusAndComeBack() {
        std::string root =
            shell("xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'");
        while (!root.empty() && root.back() == '\n')
            root.pop_back();
        shell("xdotool windowfocus " + root + " sleep 0.4 windowfocus " + m_window + " sleep 0.3");
    }

    fs::path m_dir;
    std::unique_ptr<testsupport::ChildProcess> m_runner;
    std::string m_window;
    int m_x = 0, m_y = 0;
};

double zoomOfLastState(const std::vector<nlohmann::json>& events) {
    double zoom = -1;
    for (const auto& e : events)
        if (e["event"] == "state" && e.contains("zoom"))
            zoom = e["zoom"].get<double>();
    return zoom;
}

// With one mouse and Ctrl, the second finger is mirrored through the centre:
// dragging away from the centre spreads the fingers and zooms the map in,
// dragging towards it zooms out.
TEST_F(WindowUnderXvfbTest, CtrlDragAwayFromTheCentreZoomsInTowardsItZoomsOut) {
    struct Row {
        const char* reason;
        int from, to;
        bool zoomsIn;
    };
    const Row rows[] = {
        {"away from the centre", 40, 200, true},
        {"towards the centre", 250, 40, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Frames are steps of real time here: the pinch is over long before 4 s.
        start("240 dump\n241 quit\n");
        waitUntilDrawn();
        ctrlDrag(row.from, row.to);
        const double zoom = zoomOfLastState(finish());
        if (row.zoomsIn) {
            EXPECT_GT(zoom, 1.05);
        } else {
            EXPECT_LT(zoom, 0.95);
            EXPECT_GE(zoom, 0.8);
        }
        fs::remove_all(m_dir / "data");
    }
}

// What the window shows is what a screenshot of the same frame holds, though
// the two are drawn by different renderers (the map stands still by then).
TEST_F(WindowUnderXvfbTest, WindowShowsWhatTheScreenshotShows) {
    start("90 screenshot " + (m_dir / "shot.png").string() + "\n150 quit\n");
    // Read back once frame 90 has been saved, however slowly the run goes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(m_dir / "shot.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string dump = shell("xwd -silent -id " + m_window);
    finish();
    const auto window = parseXwd(dump);
    ASSERT_TRUE(window) << "could not read the window back (" << dump.size() << " bytes)";
    const auto shot = loadPng(m_dir / "shot.png");
    ASSERT_TRUE(shot);
    ASSERT_EQ(window->width, shot->width);
    ASSERT_EQ(window->height, shot->height);
    std::size_t far = 0;
    double total = 0;
    for (std::size_t k = 0; k < shot->rgb.size(); ++k) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(window->rgb[k][c] - shot->rgb[k][c]));
        total += worst;
        far += worst > 48 ? 1 : 0;
    }
    // Edges may fall a pixel apart between the renderers; nothing else may.
    EXPECT_LT(total / static_cast<double>(shot->rgb.size()), 4.0);
    EXPECT_LT(static_cast<double>(far) / static_cast<double>(shot->rgb.size()), 0.01);
}

std::vector<std::string> linesOf(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A headless replay of `recording`, its trace's lines.
std::vector<std::string> replayed(const fs::path& recording, const fs::path& dir) {
    const fs::path trace = dir / "replayed-trace";
    const auto outcome = testsupport::ChildProcess::run(
        {TELLUMBO_BINARY, "--replay", recording.string(), "--headless", "--trace", trace.string()},
        "", dir, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return linesOf(trace);
}

std::vector<std::string> afterTheFirst(std::vector<std::string> lines) {
    if (!lines.empty())
        lines.erase(lines.begin());
    return lines;
}

std::size_t firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k])
        ++k;
    return k;
}

// A session played in the window as a person plays it (a tap, a drag, a
// pinch, focus lost and back, the Back key, then Ctrl+Q) is recorded as it
// happens, and the recording replayed headless gives the window's trace
// line for line after the run's first; without one of its inputs it does
// not, so a dropped input would show.
TEST_F(WindowUnderXvfbTest, RecordedSessionReplaysHeadlessToTheSameTrace) {
    const fs::path recording = m_dir / "session.rec";
    start("", {"--record", recording.string()});
    waitUntilDrawn();
    drag({{0, 0}, {0, 0}});
    drag({{-100, 0}, {-60, 0}, {0, 40}, {20, 60}});
    ctrlDrag(40, 160);
    loseFocusAndComeBack();
    shell("xdotool key Escape sleep 0.3 key ctrl+q");
    const auto events = finish();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["event"], "run");
    EXPECT_EQ(events.front()["mode"], "window");
    // The terminal has the runner's own lines (the seed and the recording,
    // the renderer, the audio device, the summary); the game's are in the
    // log file and the trace.
    const std::vector<std::string> terminal = linesOf(m_dir / "stderr");
    EXPECT_FALSE(terminal.empty());
    for (const std::string& line : terminal)
        EXPECT_EQ(line.rfind("tellumbo: ", 0), 0u) << line;
    EXPECT_NE(testsupport::ChildProcess::readFile(m_dir / "data" / "tellumbo.log").find("didTouch"),
              std::string::npos);

    const std::vector<std::string> recorded = linesOf(recording);
    const auto has = [&](const std::string& pattern) {
        return std::any_of(recorded.begin(), recorded.end(), [&](const std::string& line) {
            return line.find(pattern) != std::string::npos;
        });
    };
    for (const char* input : {" down 0 ", " move 0 ", " up 0 ", " down 1 ", " move 1 ", " up 1 ",
                              " back", " background", " foreground", " quit"})
        EXPECT_TRUE(has(input)) << "no '" << input << "' recorded";

    const std::vector<std::string> window = afterTheFirst(linesOf(m_dir / "trace"));
    const std::vector<std::string> replay = afterTheFirst(replayed(recording, m_dir));
    const std::size_t at = firstDifference(window, replay);
    EXPECT_EQ(window.size(), replay.size());
    EXPECT_EQ(at, std::min(window.size(), replay.size()))
        << "first difference at line " << at + 2
        << ":\n  window: " << (at < window.size() ? window[at] : "(end)")
        << "\n  replay: " << (at < replay.size() ? replay[at] : "(end)");

    // The recording without its first background: the replay must differ.
    std::vector<std::string> dropped = recorded;
    const auto background = std::find_if(dropped.begin(), dropped.end(), [](const auto& line) {
        return line.find(" background") != std::string::npos;
    });
    ASSERT_NE(background, dropped.end());
    dropped.erase(background);
    const fs::path short_ = m_dir / "dropped.rec";
    {
        std::ofstream out(short_);
        for (const std::string& line : dropped)
            out << line << '\n';
    }
    EXPECT_NE(afterTheFirst(replayed(short_, m_dir)), window);
}

// The title's Back asks in the window whether to quit, as the phone's host
// does in its dialog: Cancel plays on, Quit closes the game as a phone does
// (to the background, then the end); the replay ends the same way.
TEST_F(WindowUnderXvfbTest, TitleBackAsksWhetherToQuit) {
    const fs::path recording = m_dir / "title.rec";
    start("", {"--start", "title", "--record", recording.string()});
    waitUntilDrawn();
    // The question's buttons, in the frame's pixels (Renderer::dialogLayout).
    const auto click = [this](int x, int y) {
        shell("xdotool mousemove " + std::to_string(m_x + x) + ' ' + std::to_string(m_y + y) +
              " click 1 sleep 0.3");
    };
    shell("xdotool key Escape sleep 0.3");
    click(198, 608); // Cancel
    EXPECT_FALSE(m_runner->waitFor(std::chrono::milliseconds(300))) << "Cancel plays on";
    shell("xdotool key Escape sleep 0.3");
    click(441, 608); // Quit
    const auto events = finish();
    ASSERT_FALSE(events.empty());
    std::vector<std::string> recorded;
    for (const std::string& line : linesOf(recording))
        if (line.rfind('#', 0) != 0)
            recorded.push_back(line.substr(line.find(' ') + 1));
    EXPECT_EQ(recorded, (std::vector<std::string>{"back", "back", "background", "quit"}));
    EXPECT_EQ(afterTheFirst(linesOf(m_dir / "trace")), afterTheFirst(replayed(recording, m_dir)));
}

} // namespace
