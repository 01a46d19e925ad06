#include "app/bot/plan.h"

#include <algorithm>
#include <cmath>

namespace app::bot {

std::vector<engine::Vec2> Resample(const std::vector<engine::Vec2>& line, float spacing) {
  std::vector<engine::Vec2> out;
  if (line.empty()) return out;
  out.push_back(line.front());
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const float length = glm::distance(line[i], line[i + 1]);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / spacing)));
    for (int s = 1; s <= steps; ++s) {
      out.push_back(line[i] + (line[i + 1] - line[i]) * (static_cast<float>(s) / steps));
    }
  }
  return out;
}

}  // namespace app::bot
