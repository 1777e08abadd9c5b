/*
 * Checks how a view fits a 640x960 design into frames of other sizes, and how points map between
 * the two. Each row gives a frame and a policy, and the test compares the visible size and scale
 * that follow; a separate test maps corners and a round trip.
 */
#include <gtest/gtest.h>

#include "engine/View.hpp"

namespace {

struct ViewRow {
    const char* reason;
    float frameW, frameH;
    engine::ResolutionPolicy policy;
    float visibleW, visibleH;
    // One value for both axes, as these policies do not stretch the picture.
    float scale;
};

class ViewTest : public ::testing::TestWithParam<ViewRow> {};

TEST_P(ViewTest, VisibleSizeAndScaleFollowThePolicy) {
    const ViewRow& row = GetParam();
    SCOPED_TRACE(row.reason);
    engine::View view;
    view.setFrameSize(row.frameW, row.frameH);
    view.setDesignResolutionSize(640, 960, row.policy);
    EXPECT_EQ(view.getVisibleSize(), engine::Size(row.visibleW, row.visibleH));
    EXPECT_FLOAT_EQ(view.getScaleX(), row.scale);
    EXPECT_FLOAT_EQ(view.getScaleY(), row.scale);
    EXPECT_EQ(view.getVisibleOrigin(), engine::Vec2(0, 0));
}

// A 720x1280 frame at fixed width scales by 720 / 640 = 1.125, and 1280 / 1.125 = 1137.8 is
// rounded up to 1138. At fixed height 768x1024 scales by 1024 / 960, and 768 divided by that is
// 720.
INSTANTIATE_TEST_SUITE_P(
    FrameSizes, ViewTest,
    ::testing::Values(ViewRow{"design-sized frame shows the design exactly", 640, 960,
                              engine::ResolutionPolicy::FixedWidth, 640, 960, 1.0f},
                      ViewRow{"taller phone: height rounded up (1137.8 to 1138)", 720, 1280,
                              engine::ResolutionPolicy::FixedWidth, 640, 1138, 1.125f},
                      ViewRow{"tablet: width grows to exactly 720, no float overshoot", 768, 1024,
                              engine::ResolutionPolicy::FixedHeight, 720, 960, 1024.0f / 960.0f},
                      ViewRow{"half-size frame scales down", 320, 480,
                              engine::ResolutionPolicy::FixedWidth, 640, 960, 0.5f}));

TEST(ViewMappingTest, FrameAndDesignMapBothWaysWithYFlipped) {
    engine::View view;
    view.setFrameSize(720, 1280);
    view.setDesignResolutionSize(640, 960, engine::ResolutionPolicy::FixedWidth);
    // The top-left pixel is the design's top-left corner (y up from the bottom).
    const engine::Vec2 topLeft = view.frameToDesign({0, 0});
    EXPECT_FLOAT_EQ(topLeft.x, 0.0f);
    // Mapping uses the unrounded height, 1137.78, not the visible height of 1138.
    EXPECT_NEAR(topLeft.y, 1280.0f / 1.125f, 1e-3);
    const engine::Vec2 bottomRight = view.frameToDesign({720, 1280});
    EXPECT_FLOAT_EQ(bottomRight.x, 640.0f);
    EXPECT_FLOAT_EQ(bottomRight.y, 0.0f);
    const engine::Vec2 round = view.designToFrame(view.frameToDesign({123, 456}));
    EXPECT_NEAR(round.x, 123.0f, 1e-3);
    EXPECT_NEAR(round.y, 456.0f, 1e-3);
}

} // namespace
