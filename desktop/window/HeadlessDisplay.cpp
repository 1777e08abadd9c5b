/*
 * Stands in as a display that does no drawing work until a picture is requested. Screenshots and
 * off-screen frames go through drawing(), which creates the real display on first need and keeps
 * it; the other queries only look at whether it exists. Placeholder sizes are registered with the
 * shared texture cache for this object's lifetime.
 */
#include "desktop/window/HeadlessDisplay.hpp"

#include "desktop/window/SdlLoader.hpp"
#include "engine/Log.hpp"
#include "engine/TextureCache.hpp"

HeadlessDisplay::HeadlessDisplay(const Options& options) : m_options(options) {
    m_options.headless = true;
    m_options.audio = false;
    engine::TextureCache::getInstance()->setPlaceholderProvider(&m_sizes);
}

HeadlessDisplay::~HeadlessDisplay() {
    m_drawing.reset();
    // The cache holds a bare pointer to a member, so it must be cleared here, but not when another
    // provider has replaced it.
    if (engine::TextureCache::getInstance()->getPlaceholderProvider() == &m_sizes)
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
}

DisplayBackend* HeadlessDisplay::drawing() {
    if (m_drawing || m_drawingFailed)
        return m_drawing.get();
    std::string error;
    m_drawing = SdlLoader::createDisplay(m_options, error);
    if (!m_drawing) {
        m_drawingFailed = true;
        engine::Log::print("cannot draw: %s", error.c_str());
    }
    return m_drawing.get();
}

void HeadlessDisplay::renderOffscreen() {
    if (DisplayBackend* sdl = drawing())
        sdl->renderOffscreen();
}

bool HeadlessDisplay::saveScreenshot(const std::string& path) {
    DisplayBackend* sdl = drawing();
    return sdl && sdl->saveScreenshot(path);
}

bool HeadlessDisplay::recreateGraphicsContext() {
    // Nothing drawn yet: the first picture makes its context anyway.
    return !m_drawing || m_drawing->recreateGraphicsContext();
}

int HeadlessDisplay::drawCallsLastFrame() const {
    return m_drawing ? m_drawing->drawCallsLastFrame() : 0;
}
