// How the designed window is scaled for a screen's density and size.
#include "window/window_layout.h"

#include <gtest/gtest.h>

#include "support/print_case.h"

namespace droprate::window {
namespace {

using testing_support::PrintTo;

struct ScaleCase {
  const char* name;
  double wanted;
  Size frame;
  Size workArea;
  double scale;
};

class FittingScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(FittingScaleTest, ScalesByTheDensityUnlessTheScreenIsTooSmall) {
  const ScaleCase& c = GetParam();
  EXPECT_NEAR(FittingScale(c.wanted, c.frame, c.workArea), c.scale, 0.0005);
}

// A frame of borders, caption and menu bar: 16 × 59 pixels at 96 dpi.
INSTANTIATE_TEST_SUITE_P(
    Screens, FittingScaleTest,
    testing::Values(ScaleCase{"AtTheDesignsDensity", 1.0, {16, 59}, {1920, 1040}, 1.0},
                    ScaleCase{"At150PercentOnFullHd", 1.5, {24, 88}, {1920, 1040}, 1.5},
                    // 548 × 1.25 + 74 = 759 pixels would not fit in 728: 654 / 548.
                    ScaleCase{"At125PercentOn1366x768", 1.25, {20, 74}, {1366, 728}, 654.0 / 548},
                    ScaleCase{"TooNarrowAsWell", 2.0, {20, 100}, {900, 2000}, 880.0 / 440},
                    ScaleCase{"TooNarrowFirst", 2.0, {20, 100}, {800, 2000}, 780.0 / 440},
                    // Never below the design: a small screen at 96 dpi keeps it.
                    ScaleCase{
                        "ADesignTooLargeForTheScreenKeepsItsSize", 1.0, {16, 59}, {1024, 560}, 1.0},
                    ScaleCase{"NeverBelowTheDesign", 1.25, {20, 74}, {1024, 560}, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scaled, EdgesThatMeetStillMeet) {
  const Bounds left{8, 52, 313, 9}, right{321, 52, 100, 9};
  for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 1.2}) {
    const Bounds a = Scaled(left, scale), b = Scaled(right, scale);
    EXPECT_EQ(a.left + a.width, b.left) << scale;
    EXPECT_EQ(a.top, b.top) << scale;
  }
  EXPECT_EQ(Scaled(Bounds{16, 527, 113, 14}, 1.5), (Bounds{24, 791, 170, 21}));
  EXPECT_EQ(Scaled(Bounds{16, 527, 113, 14}, 1.0), (Bounds{16, 527, 113, 14}));
}

}  // namespace
}  // namespace droprate::window
