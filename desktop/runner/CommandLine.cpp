/*
 * Reads option words: whole numbers through the engine's own parser, values from the word that
 * follows an option.
 */
#include "desktop/runner/CommandLine.hpp"

#include "engine/NumberText.hpp"

std::optional<long long> CommandLine::parseInteger(const std::string& text) {
    return engine::NumberText::parseInteger(text);
}

std::optional<std::string> CommandLine::takeValue(const std::vector<std::string>& args,
                                                  std::size_t& k, std::string& error) {
    const std::string& name = args[k];
    if (k + 1 >= args.size()) {
        error = name + " needs a value";
        return std::nullopt;
    }
    // Only a double dash is refused, so "--epoch -5" still yields "-5" as the value.
    if (args[k + 1].rfind("--", 0) == 0) {
        error = name + " needs a value, not the option '" + args[k + 1] + "'";
        return std::nullopt;
    }
    return args[++k];
}
