/*
 * Builds a scene node that takes its size once, at construction, from the director, and derives
 * its screen name from the runtime type of a child.
 */
#include "engine/Scene.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include "engine/Director.hpp"
#include "engine/Layer.hpp"

namespace engine {

namespace {
std::string demangledName(const std::type_info& type) {
    int status = 0;
    // The demangler returns a malloc'ed buffer, so the deleter has to be std::free.
    const std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !name)
        return type.name();
    std::string text = name.get();
    // The screen's class, without its namespace.
    const auto colon = text.rfind("::");
    // The 2 skips the colons: engine::Layer becomes Layer.
    return colon == std::string::npos ? text : text.substr(colon + 2);
}
} // namespace

RefPtr<Scene> Scene::create() {
    return makeRef<Scene>();
}

Scene::Scene() {
    setIgnoreAnchorPointForPosition(true);
    setContentSize(Director::getInstance()->getVisibleSize());
}

std::string Scene::getScreenName() const {
    for (const auto& child : getChildren())
        if (const auto* layer = dynamic_cast<const Layer*>(child.get()))
            return demangledName(typeid(*layer));
    return "Scene";
}

} // namespace engine
