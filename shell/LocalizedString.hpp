#pragma once

// The text for `key` in the device language ("Localized_ja" or "Localized_en"),
// or `key` itself (the same pointer) when there is none. The returned pointer
// stays valid for the life of the process. `comment` is ignored.
const char* localizedString(const char* key, const char* comment = nullptr);
