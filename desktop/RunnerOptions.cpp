#include "desktop/RunnerOptions.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

const char* const kScenes[] = {"splash", "title", "map", "help", "game"};

std::optional<long long> parseInteger(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

bool parseFrameSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    const auto w = parseInteger(text.substr(0, x));
    const auto h = parseInteger(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192)
        return false;
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return true;
}

bool isKnownScene(const std::string& name) {
    for (const char* scene : kScenes)
        if (name == scene)
            return true;
    return false;
}

} // namespace

const char* RunnerOptions::usage() {
    return "usage: tellumbo [--headless] [--frames N] [--seed N] [--epoch N] [--data-dir DIR]\n"
           "                [--assets DIR] [--lang CODE] [--app-lang TEXT] [--frame-size WxH]\n"
           "                [--start splash|title|map|help|game] [--stage N] [--script FILE|-]\n"
           "                [--trace FILE|-] [--autoplay] [--exit-on-result] [--screenshot FILE]\n"
           "                [--settings FILE] [--service URL]\n";
}

RunnerOptions::Result RunnerOptions::parse(const std::vector<std::string>& args,
                                           bool displayAvailable) {
    RunnerOptions o;
    o.headless = !displayAvailable;
    auto fail = [](const std::string& message) { return Result{std::nullopt, message}; };

    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& name = args[k];
        auto value = [&](std::string& out) {
            if (k + 1 >= args.size())
                return false;
            out = args[++k];
            return true;
        };
        std::string v;
        if (name == "--headless") {
            o.headless = true;
        } else if (name == "--autoplay") {
            o.autoplay = true;
        } else if (name == "--exit-on-result") {
            o.exitOnResult = true;
        } else if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--frames" || name == "--seed" || name == "--epoch" ||
                   name == "--stage") {
            if (!value(v))
                return fail(name + " needs a value");
            const auto n = parseInteger(v);
            if (!n)
                return fail(name + ": not a whole number: '" + v + "'");
            if (name == "--frames") {
                if (*n < 0)
                    return fail("--frames: must not be negative: '" + v + "'");
                o.frames = *n;
            } else if (name == "--seed") {
                o.seed = static_cast<long>(*n);
            } else if (name == "--epoch") {
                if (*n < 0)
                    return fail("--epoch: must not be negative: '" + v + "'");
                o.epoch = static_cast<std::time_t>(*n);
            } else {
                if (*n < INT_MIN || *n > INT_MAX)
                    return fail("--stage: out of range: '" + v + "'");
                o.stage = static_cast<int>(*n);
            }
        } else if (name == "--frame-size") {
            if (!value(v))
                return fail(name + " needs a value");
            if (!parseFrameSize(v, o.frameWidth, o.frameHeight))
                return fail("--frame-size: expected WxH with sizes 1 … 8192: '" + v + "'");
        } else if (name == "--start") {
            if (!value(v))
                return fail(name + " needs a value");
            if (!isKnownScene(v))
                return fail("--start: unknown scene '" + v + "' (splash, title, map, help, game)");
            o.start = v;
        } else if (name == "--data-dir" || name == "--assets" || name == "--lang" ||
                   name == "--app-lang" || name == "--script" || name == "--trace" ||
                   name == "--screenshot" || name == "--settings" || name == "--service") {
            if (!value(v))
                return fail(name + " needs a value");
            if (v.empty() && name != "--app-lang")
                return fail(name + ": empty value");
            if (name == "--data-dir")
                o.dataDir = v;
            else if (name == "--assets")
                o.assetsDir = v;
            else if (name == "--lang")
                o.lang = v;
            else if (name == "--app-lang")
                o.appLang = v;
            else if (name == "--script")
                o.scriptPath = v;
            else if (name == "--trace")
                o.tracePath = v;
            else if (name == "--screenshot")
                o.screenshotPath = v;
            else if (name == "--settings")
                o.settingsPath = v;
            else
                o.serviceUrl = v;
        } else {
            return fail("unknown option '" + name + "'");
        }
    }
    if (o.serviceUrl.size() && o.serviceUrl.rfind("http://", 0) != 0 &&
        o.serviceUrl.rfind("https://", 0) != 0)
        return fail("--service: expected an http:// or https:// address: '" + o.serviceUrl + "'");
    return Result{o, {}};
}
