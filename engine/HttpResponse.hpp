#pragma once

#include <string>

namespace engine {

// The outcome of a request. `succeeded` is true for a transfer that completed
// with a status of 200 … 299; `status` is the HTTP status (0 when no reply
// arrived); `errorText` says what went wrong otherwise.
class HttpResponse {
public:
    std::string tag;
    long status = 0;
    bool succeeded = false;
    std::string body;
    std::string errorText;
};

} // namespace engine
