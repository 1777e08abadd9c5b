/*
 * Reads a layout file in two steps: the text is cut into tokens that remember their line, and
 * parse() then walks the tokens with one index, taking a stage number and its rows at a time. The
 * first mistake ends the parse with a message and no stages. Stages are gathered in a map, which
 * finds duplicates and puts them in order.
 */
#include "desktop/lab/LayoutFile.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "play/StageLayouts.hpp"

namespace {

struct Token {
    std::string text;
    int line = 0;
};

std::vector<Token> tokensOf(std::string_view text) {
    std::vector<Token> tokens;
    int line = 1;
    std::size_t k = 0;
    while (k < text.size()) {
        const char c = text[k];
        if (c == '\n') {
            ++line;
            ++k;
        } else if (c == '#') {
            // Stops before the line break, so that the branch above still counts the line.
            while (k < text.size() && text[k] != '\n')
                ++k;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++k;
        } else {
            const std::size_t start = k;
            // A '#' also ends a token directly, so "12#x" gives "12".
            while (k < text.size() && text[k] != '#' &&
                   !std::isspace(static_cast<unsigned char>(text[k])))
                ++k;
            tokens.push_back({std::string(text.substr(start, k - start)), line});
        }
    }
    return tokens;
}

bool isRow(const std::string& token) {
    return token.size() == 8 &&
           std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '5'; });
}

bool isStageWord(const std::string& token) {
    std::string lower = token;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "stage";
}

// A stage number with an optional ':' after it; 0 when it is none.
int stageNumberOf(std::string token) {
    if (!token.empty() && token.back() == ':')
        token.pop_back();
    // Anything but one to three digits gives -1, while "0" gives 0 and is left to the range check
    // in parse(). The limit also keeps stoi from overflowing and an 8-digit row from passing for a
    // stage number.
    if (token.empty() || token.size() > 3 ||
        !std::all_of(token.begin(), token.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return -1;
    return std::stoi(token);
}

// Shown in a message as written, but short and printable.
std::string quoted(const std::string& token) {
    std::string shown;
    for (const char c : token.substr(0, 24))
        shown += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return "'" + shown + (token.size() > 24 ? "…'" : "'");
}

std::string at(int line) {
    return "line " + std::to_string(line) + ": ";
}

} // namespace

LayoutFile::Result LayoutFile::parse(std::string_view text) {
    const std::vector<Token> tokens = tokensOf(text);
    std::map<int, Stage> stages;
    auto refuse = [](const std::string& message) { return Result{{}, message}; };
    std::size_t k = 0;
    while (k < tokens.size()) {
        // The word is skipped only when a token follows. As the last token it is reported as the
        // thing found in place of a number.
        if (isStageWord(tokens[k].text) && k + 1 < tokens.size())
            ++k;
        const Token& number = tokens[k];
        const int stage = stageNumberOf(number.text);
        if (stage < 0)
            return refuse(at(number.line) + "expected a stage number, found " +
                          quoted(number.text));
        if (stage < 1 || stage > stageCount)
            return refuse(at(number.line) + "stage " + std::to_string(stage) +
                          " is not a stage (1 … " + std::to_string(stageCount) + ")");
        if (const auto seen = stages.find(stage); seen != stages.end())
            return refuse(at(number.line) + "stage " + std::to_string(stage) +
                          " is given twice (first on line " + std::to_string(seen->second.line) +
                          ")");
        Stage entry;
        entry.stage = stage;
        entry.line = number.line;
        ++k;
        // k moves along with r, so after 8 rows it stands on the next stage.
        for (std::size_t r = 0; r < entry.rows.size(); ++r, ++k) {
            // A number where a row should be is the next stage come early.
            if (k >= tokens.size() || stageNumberOf(tokens[k].text) >= 0 ||
                (isStageWord(tokens[k].text) && k + 1 < tokens.size())) {
                // When the file ends too early there is no token at k, and the last one gives the
                // line.
                const int line = k < tokens.size() ? tokens[k].line : tokens.back().line;
                return refuse(at(line) + "stage " + std::to_string(stage) + " has " +
                              std::to_string(r) + " rows, needs 8");
            }
            if (!isRow(tokens[k].text))
                return refuse(at(tokens[k].line) + "row " + std::to_string(r + 1) + " of stage " +
                              std::to_string(stage) + ": " + quoted(tokens[k].text) +
                              " is not 8 digits 0 … 5");
            entry.rows[r] = tokens[k].text;
        }
        stages.emplace(stage, std::move(entry));
    }
    // Reached with no stages only when the file holds nothing but blanks and comments, since any
    // token either leads to a stage or is refused.
    if (stages.empty())
        return refuse(at(tokens.empty() ? 1 : tokens.back().line) + "no stage in the file");
    Result result;
    // The map runs in ascending order, so stages written as 7, 3 come out as 3, 7.
    for (auto& [stage, entry] : stages)
        result.stages.push_back(std::move(entry));
    return result;
}
