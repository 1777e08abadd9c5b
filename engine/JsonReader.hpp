#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// Reads JSON without exceptions: a text that does not parse gives nullopt
// (logged once with its length and the parser's message), never a throw.
// The member helpers answer nullopt for an absent member or one of another
// type, so callers decide their default.
class JsonReader {
public:
    // What parsing a text gave: its value, or the line that says why not.
    struct Reading {
        std::optional<nlohmann::json> value;
        std::string failure; // empty when it parsed
    };

    [[nodiscard]] static std::optional<nlohmann::json> parse(const std::string& text);
    // As parse, but writes nothing: for threads other than the main one, whose
    // log lines would land in no particular frame. The caller logs `failure`.
    [[nodiscard]] static Reading read(const std::string& text);

    [[nodiscard]] static bool hasMember(const nlohmann::json& object, const std::string& name);
    [[nodiscard]] static std::optional<std::string> getString(const nlohmann::json& object,
                                                              const std::string& name);
    // A number, or a text that holds a whole decimal number.
    [[nodiscard]] static std::optional<long long> getInteger(const nlohmann::json& object,
                                                             const std::string& name);
    [[nodiscard]] static std::optional<double> getNumber(const nlohmann::json& object,
                                                         const std::string& name);
    [[nodiscard]] static const nlohmann::json* getObject(const nlohmann::json& object,
                                                         const std::string& name);
};

} // namespace engine
