#pragma once

#include "engine/Node.hpp"

namespace engine {

// Root of a screen. Sized to the visible area; placed by its origin.
class Scene : public Node {
public:
    static RefPtr<Scene> create();
    Scene();

    // Name used by the trace's `scene` event: the class of the scene's first
    // Layer child (demangled), or "Scene" when it has none.
    [[nodiscard]] virtual std::string getScreenName() const;
};

} // namespace engine
