// The localized-text file, read line by line into its entries.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "screen/LocalizedString.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)parseLocalizedText(bytes);
    return 0;
}
