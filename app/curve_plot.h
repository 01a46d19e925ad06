#pragma once

// The difficulty curve as a picture: win rate against the level number, drawn pixel by pixel
// into an image of our own (no plotting service), with the lines a level designer aims between.

#include <string>
#include <vector>

#include "engine/render/png.h"

namespace app {

struct CurveSeries {
  std::string label;         // drawn in the legend ("20 PX")
  std::vector<float> rates;  // 0 to 1, one per level, level 1 first
  unsigned rgb = 0x2060c0;   // 0xRRGGBB
  bool bold = false;         // the curve the levels are ordered by
};

// The curves over levels 1..N, the rate axis 0 to 100 % with a grid every 25, and the marks of
// a fair curve: 95 % (the first level) and 30 % (the last levels).
engine::Image8 PlotCurves(const std::vector<CurveSeries>& series, int width = 960,
                          int height = 540);

}  // namespace app
