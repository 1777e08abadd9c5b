#pragma once

#include <map>
#include <string>
#include <string_view>

// The text for `key` in the device language ("Localized_ja" or "Localized_en"),
// or `key` itself (the same pointer) when there is none. The returned pointer
// stays valid for the life of the process. `comment` is ignored.
const char* localizedString(const char* key, const char* comment = nullptr);

// The entries of one localized-text file, read line by line the way
// localizedString reads its file (a key defined twice keeps its first value).
[[nodiscard]] std::map<std::string, std::string> parseLocalizedText(std::string_view bytes);

// After a change of the device language or of the resources: the next lookup
// reads the file of the language then in force. Pointers returned before
// stay valid and keep their texts.
void reloadLocalizedStrings();
