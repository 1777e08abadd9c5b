// The host's reply to a text it drew: ints (four bytes each, in the CPU's
// order), the width, the height and the pixels. A reply is read whole or not
// at all, and what is read is every pixel the reply holds, nothing more.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "android/HostTextReply.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::int32_t> reply(size / 4);
    if (!reply.empty())
        std::memcpy(reply.data(), data, reply.size() * 4);
    std::string why;
    const auto pixels = HostTextReply::parse(reply.data(), reply.size(), why);
    if (pixels.empty()) {
        if (!pixels.rgba.empty())
            fuzzsupport::broken("an empty reply with pixels");
        return 0;
    }
    if (!why.empty())
        fuzzsupport::broken("a reply read with a fault named");
    if (pixels.width != reply[0] || pixels.height != reply[1] ||
        pixels.rgba.size() != (reply.size() - 2) * 4)
        fuzzsupport::broken("the pixels read are not the reply's");
    for (std::size_t k = 0; k + 2 < reply.size(); ++k) {
        const std::uint8_t* p = &pixels.rgba[k * 4];
        const std::uint32_t argb = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                   (std::uint32_t{p[1]} << 8) | p[2];
        if (argb != static_cast<std::uint32_t>(reply[k + 2]))
            fuzzsupport::broken("a pixel changed on the way");
    }
    return 0;
}
