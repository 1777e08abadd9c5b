/*
 * Sends the log's lines and detail lines to a system library found at run time, leaving the log's
 * sinks untouched if the library or its function is absent.
 */
#include "engine/SystemLogSink.hpp"

#include <dlfcn.h>

#include "engine/Log.hpp"

namespace engine {

namespace {

// The system log's own declaration: priority, tag, text; answers a count.
using LogWrite = int (*)(int priority, const char* tag, const char* text);

} // namespace

bool SystemLogSink::install(const std::string& tag, const std::string& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    auto write = reinterpret_cast<LogWrite>(dlsym(handle, "__android_log_write"));
    if (write == nullptr) {
        dlclose(handle);
        return false;
    }
    // Both sinks copy the tag and function pointer because they outlive this call, which is also
    // why the library is not closed on success.
    Log::setSink(
        [write, tag](const std::string& line) { write(kInfoPriority, tag.c_str(), line.c_str()); });
    Log::setDetailSink([write, tag](const std::string& line) {
        write(kDebugPriority, tag.c_str(), line.c_str());
    });
    return true;
}

} // namespace engine
