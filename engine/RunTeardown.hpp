#pragma once

#include <functional>

namespace engine {

// Ends a run's engine parts in the one order that is safe, for whoever ends
// one (the runner, the lab between attempts, the phone's shell, the tests).
// The scenes go first: leaving, they may still save, ask for a plug-in or
// send a request. Then what the caller owns that may do the same on its way
// out (the application object, a player), then the HTTP client (cancelling
// whatever the scenes sent), the plug-ins, the store (flushing what they
// saved) and the texture and sprite-frame caches.
class RunTeardown {
public:
    static void run(const std::function<void()>& afterScenes = {});
};

} // namespace engine
