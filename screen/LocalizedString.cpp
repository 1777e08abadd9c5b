#include "screen/LocalizedString.hpp"

#include <list>

#include "engine/Application.hpp"
#include "engine/FileUtils.hpp"
#include "engine/Log.hpp"

namespace {

// The last is in use: filled by the first lookup that finds entries, then
// read-only. A reload puts a new one after it and keeps the earlier ones,
// whose values callers may still hold; neither list elements nor map nodes
// move, so every pointer handed out stays valid.
std::list<std::map<std::string, std::string>>& localizedDictionaries() {
    static std::list<std::map<std::string, std::string>> dictionaries(1);
    return dictionaries;
}

std::map<std::string, std::string>& localizedDictionary() {
    return localizedDictionaries().back();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view stripLeading(std::string_view text, char c) {
    while (!text.empty() && text.front() == c)
        text.remove_prefix(1);
    return text;
}

std::string_view stripTrailing(std::string_view text, char c) {
    while (!text.empty() && text.back() == c)
        text.remove_suffix(1);
    return text;
}

std::string expandLineFeeds(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

bool isCommentLine(std::string_view line) {
    return line.find("/*") != std::string_view::npos || line.find("//") != std::string_view::npos ||
           line.find("*/") != std::string_view::npos;
}

void parseLine(std::string_view line, std::map<std::string, std::string>& entries) {
    if (isCommentLine(line))
        return;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    // The writer's form is `"KEY" = "VALUE";`: the character before "=" is the
    // separator and always dropped. A line starting with "=" has no key at all.
    const std::string_view rawKey = line.substr(0, equals == 0 ? 0 : equals - 1);
    const std::string_view rawValue = line.substr(equals + 1);

    const std::string_view key = stripTrailing(stripLeading(trimBlanks(rawKey), '"'), '"');
    const std::string_view value =
        stripTrailing(stripTrailing(stripLeading(trimBlanks(rawValue), '"'), ';'), '"');
    entries.emplace(std::string(key), expandLineFeeds(value));
}

void loadDictionary() {
    const char* file = engine::Application::isJapanese() ? "Localized_ja" : "Localized_en";
    const auto bytes = engine::FileUtils::getInstance()->getFileData(file);
    if (bytes && !bytes->empty()) {
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        localizedDictionary() = parseLocalizedText(text);
    }
    // Every lookup retries while there is nothing; say so once, not per lookup.
    static bool s_reported = false;
    if (localizedDictionary().empty() && !s_reported) {
        engine::Log::print("localized text: no entries in %s", file);
        s_reported = true;
    }
}

} // namespace

std::map<std::string, std::string> parseLocalizedText(std::string_view bytes) {
    std::map<std::string, std::string> entries;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        parseLine(bytes.substr(0, end), entries);
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
    return entries;
}

const char* localizedString(const char* key, const char* /*comment*/) {
    if (key == nullptr)
        return key;
    auto& dictionary = localizedDictionary();
    // An empty dictionary means no file with entries was found yet: try again,
    // so a resource that appears later is still picked up.
    if (dictionary.empty())
        loadDictionary();
    const auto found = dictionary.find(key);
    return found != dictionary.end() ? found->second.c_str() : key;
}

void reloadLocalizedStrings() {
    // An empty dictionary is read again anyway, and nobody holds its values.
    if (!localizedDictionary().empty())
        localizedDictionaries().emplace_back();
}
