/*
 * Strict reading of option words: bad input gives nullopt, and takeValue also words the message.
 */
#include "desktop/CommandLine.hpp"

#include <cerrno>
#include <cstdlib>

std::optional<long long> CommandLine::parseInteger(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    // strtoll sets errno on overflow but leaves it alone on success, so an old error would reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // For "12x" end stops at the x, short of the text's end.
    if (errno != 0 || end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> CommandLine::takeValue(const std::vector<std::string>& args,
                                                  std::size_t& k, std::string& error) {
    const std::string& name = args[k];
    if (k + 1 >= args.size()) {
        error = name + " needs a value";
        return std::nullopt;
    }
    if (args[k + 1].rfind("--", 0) == 0) {
        error = name + " needs a value, not the option '" + args[k + 1] + "'";
        return std::nullopt;
    }
    return args[++k];
}
