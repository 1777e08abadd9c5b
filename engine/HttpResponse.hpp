#pragma once

#include <optional>
#include <string>

#include "engine/Image.hpp"
#include "engine/JsonReader.hpp"

namespace engine {

// The outcome of a request. `succeeded` is true for a transfer that completed
// with a status of 200 … 299; `status` is the HTTP status (0 when no reply
// arrived); `errorText` says what went wrong otherwise. `image` is the check
// of the body of a succeeded request that expected an image, and empty for
// every other; a body that is no picture still counts as a succeeded transfer.
// `json` is, the same way, the reading of the body of a succeeded request
// that expected JSON; a body that does not parse says why in its failure.
class HttpResponse {
public:
    std::string tag;
    long status = 0;
    bool succeeded = false;
    std::string body;
    std::string errorText;
    std::optional<Image::Inspection> image;
    std::optional<JsonReader::Reading> json;
};

} // namespace engine
