#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the runner's and the lab's option parsers read the same way.
class CommandLine {
public:
    // A whole decimal number, nothing before or after it, within long long.
    [[nodiscard]] static std::optional<long long> parseInteger(const std::string& text);

    // The value of the option at args[k]: the next word, and k moves onto it.
    // A next word that looks like an option is an option whose value was left
    // out ("--frames --headless"): taken as the value it would give a message
    // about the wrong thing, so nullopt, with `error` naming the option.
    [[nodiscard]] static std::optional<std::string> takeValue(const std::vector<std::string>& args,
                                                              std::size_t& k, std::string& error);
};
