/*
 * Stores what the caller has already resolved; no file is opened or checked here.
 */
#include "engine/Texture2D.hpp"

namespace engine {

Texture2D::Texture2D(std::string name, std::string fullPath, Size size, bool placeholder)
    : m_name(std::move(name)), m_fullPath(std::move(fullPath)), m_size(size),
      m_placeholder(placeholder) {}

} // namespace engine
