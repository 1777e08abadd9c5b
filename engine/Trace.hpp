#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// The event trace (JSON Lines): one object a line with "frame" and "event"
// first, then the event's fields in the order given. The engine writes the
// scene, sound, log, store, http, http-done, ads and host events itself.
// Without a sink nothing is formatted.
class Trace {
public:
    // Receives each line without its newline; called on the emitting thread.
    using Sink = std::function<void(const std::string& jsonLine)>;

    // An empty function turns the trace off.
    static void setSink(Sink sink);
    [[nodiscard]] static bool isEnabled();
    static void setFrame(std::uint64_t frame);
    [[nodiscard]] static std::uint64_t getFrame();
    // fields: an object (ordered_json keeps insertion order).
    static void emit(const std::string& event, const nlohmann::ordered_json& fields);
};

} // namespace engine
