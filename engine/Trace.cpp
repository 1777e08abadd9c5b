#include "engine/Trace.hpp"

#include <atomic>
#include <mutex>

#include "engine/Log.hpp"

namespace engine {

namespace {

// The sink is set by the runner before the first frame and read from the
// main thread; the mutex only guards against a worker logging meanwhile.
struct SinkState {
    std::mutex mutex;
    Trace::Sink sink;
};

// Never destroyed, so that whatever closes at exit may still trace.
SinkState& sinkState() {
    static auto* state = new SinkState();
    return *state;
}

std::atomic<bool> g_enabled{false};
std::atomic<std::uint64_t> g_frame{0};

} // namespace

void Trace::setSink(Sink sink) {
    const std::lock_guard lock(sinkState().mutex);
    sinkState().sink = std::move(sink);
    g_enabled = static_cast<bool>(sinkState().sink);
}

bool Trace::isEnabled() {
    return g_enabled.load(std::memory_order_relaxed);
}

void Trace::setFrame(std::uint64_t frame) {
    g_frame = frame;
}

std::uint64_t Trace::getFrame() {
    return g_frame;
}

void Trace::emit(const std::string& event, const nlohmann::ordered_json& fields) {
    if (!isEnabled()) {
        return;
    }
    nlohmann::ordered_json line;
    line["frame"] = g_frame.load();
    line["event"] = event;
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items()) {
            line[key] = value;
        }
    }
    // Texts from outside (stored values, server replies) may not be UTF-8;
    // replacing bad bytes keeps the trace a valid, reproducible line.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // Stored values and ad identifiers come from the service's reply, which
    // may echo the credential; log lines arrive masked already.
    Log::maskSecrets(text);
    Sink sink;
    {
        const std::lock_guard lock(sinkState().mutex);
        sink = sinkState().sink;
    }
    if (sink) {
        sink(text);
    }
}

} // namespace engine
