#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class HttpResponse;

// One request for the HTTP client. The callback runs on the main thread, in a
// later frame than the one that sent the request, exactly once.
struct HttpRequest {
    enum class Type { Get, Post };

    Type type = Type::Get;
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string body;                 // POST body bytes
    std::string tag;
    // The body is to be a picture: the worker thread checks it after the
    // transfer (Image::inspect), so no frame waits on a decode, and the
    // response carries the verdict.
    bool expectsImage = false;
    // The body is to be JSON: the worker thread parses it (JsonReader::read),
    // so that no frame waits on a large reply, and the response carries it.
    bool expectsJson = false;
    std::function<void(const HttpResponse&)> callback;
};

} // namespace engine
