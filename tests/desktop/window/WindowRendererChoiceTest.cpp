// Which renderer draws into a window, from the context the window got. The
// real choice needs a GPU, which no test machine has: the table stands in
// for the renderer strings of real drivers.
#include <gtest/gtest.h>

#include "desktop/window/WindowRendererChoice.hpp"

namespace {

struct ChoiceCase {
    const char* reason;
    bool requested; // --renderer gles
    const char* glRenderer;
    bool gles;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is printed by its reason
// and not as the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.reason;
}

class WindowRendererChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// The request and the renderer string decide together: the same llvmpipe string gives false
// unasked and true when asked for, while an empty string, which stands for no context, gives false
// even when asked. Both answers must come with a reason.
TEST_P(WindowRendererChoiceTest, DrawsWithTheGpuOrAsAsked) {
    const ChoiceCase& c = GetParam();
    const auto decision = WindowRendererChoice::decide(c.requested, c.glRenderer);
    EXPECT_EQ(decision.gles, c.gles) << decision.reason;
    EXPECT_FALSE(decision.reason.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRendererChoiceTest,
    ::testing::Values(
        ChoiceCase{"a phone-class GPU", false, "Mali-G78", true},
        ChoiceCase{"a desktop GPU", false, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)",
                   true},
        ChoiceCase{"Mesa on the CPU", false, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
        ChoiceCase{"Mesa's older CPU renderer", false, "softpipe", false},
        ChoiceCase{"a vendor's software fallback", false, "Software Rasterizer", false},
        ChoiceCase{"asked for, on the CPU", true, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        ChoiceCase{"no context at all", false, "", false},
        ChoiceCase{"asked for, but no context", true, "", false}),
    [](const auto& info) {
        std::string name = info.param.reason;
        // GoogleTest takes only letters, digits and underscores in a test name, so "a phone-class
        // GPU" becomes "aphoneclassGPU". The reasons must still differ after this, as duplicate
        // names are rejected. The cast keeps isalnum defined for negative char values.
        std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
        return name;
    });

struct DevicesCase {
    const char* reason;
    std::vector<std::string> extensions; // one list a device
    bool onlySoftware;
};

void PrintTo(const DevicesCase& c, std::ostream* os) {
    *os << c.reason;
}

class SoftwareDevicesTest : public ::testing::TestWithParam<DevicesCase> {};

// The extension lists alone decide. True needs the software device's name as a whole word, and a
// second device with other extensions turns the answer to false. An empty vector and a lone empty
// string give false too: knowing nothing of the devices is not the same as having only software.
TEST_P(SoftwareDevicesTest, OnlyMesasSoftwareDeviceNeedsNoContextToBeRefused) {
    const DevicesCase& c = GetParam();
    EXPECT_EQ(WindowRendererChoice::onlySoftwareDevices(c.extensions), c.onlySoftware);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoftwareDevicesTest,
    ::testing::Values(
        DevicesCase{"Mesa without a GPU (Xvfb, a container)", {"EGL_MESA_device_software"}, true},
        DevicesCase{
            "a GPU beside the software device",
            {"EGL_EXT_device_drm EGL_EXT_device_drm_render_node", "EGL_MESA_device_software"},
            false},
        DevicesCase{"a vendor's device", {"EGL_NV_device_cuda EGL_EXT_device_drm"}, false},
        DevicesCase{"a longer name that only begins alike", {"EGL_MESA_device_softwarex"}, false},
        DevicesCase{"no devices known", {}, false},
        DevicesCase{"a device without extensions", {""}, false}));

} // namespace
