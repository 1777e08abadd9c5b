#pragma once

#include <memory>

#include "desktop/window/DisplayBackend.hpp"
#include "desktop/window/PlaceholderSizes.hpp"

// The display of a headless run: no window, no input, nothing drawn, and no
// drawing library loaded, until a picture is asked for. The first screenshot
// (or off-screen frame) brings up the SDL display in its off-screen form and
// hands every later one to it, so a picture looks as it always did. The
// placeholder sizes are installed from the start, as the SDL display has
// them, so layouts are the same before and after.
class HeadlessDisplay : public DisplayBackend {
public:
    explicit HeadlessDisplay(const Options& options);
    ~HeadlessDisplay() override;
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    void pollEvents(std::vector<InputMapper::Action>&) override {}
    void present() override {}
    void renderOffscreen() override;
    bool saveScreenshot(const std::string& path) override;
    [[nodiscard]] bool isWindowed() const override { return false; }
    bool recreateGraphicsContext() override;
    [[nodiscard]] int drawCallsLastFrame() const override;

private:
    // The SDL display, loaded on first use; null (logged once) when the
    // drawing backend cannot be loaded.
    DisplayBackend* drawing();

    Options m_options;
    PlaceholderSizes m_sizes;
    std::unique_ptr<DisplayBackend> m_drawing;
    bool m_drawingFailed = false;
};
