// The zoom steps that the keys and the wheel walk.
#include <gtest/gtest.h>

#include "framework/zoom.h"

namespace nimbra {
namespace {

TEST(ZoomSteps, WalkTheCommonLevelsAndHoldAtTheEnds) {
  const struct {
    double from;
    int steps;
    double to;
  } cases[] = {
      {1.0, 1, 1.1},   {1.0, -1, 0.9},  {1.0, 3, 1.25}, {0.63, 1, 0.67}, {0.67, -1, 0.63},
      {5.0, 1, 5.0},   {0.25, -1, 0.25}, {0.25, 30, 5.0},
      // A level between two steps (set by other means) goes to the neighbouring one.
      {1.05, 1, 1.1},  {1.05, -1, 1.0}, {7.0, -1, 5.0}, {0.1, 1, 0.25},
      // A level within rounding of a step counts as that step.
      {1.0999999, 1, 1.15}, {0.3300001, -1, 0.25},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(framework::next_zoom_level(c.from, c.steps), c.to) << c.from << " by " << c.steps;
}

}  // namespace
}  // namespace nimbra
