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

std::vector<engine::Vec2> SweepAlong(const std::vector<engine::Vec2>& line, engine::Vec2 from,
                                     engine::Vec2 screen) {
  constexpr float kSpacing = 10.0f;  // pixels between two waypoints
  std::vector<engine::Vec2> onScreen;
  for (const engine::Vec2& p : Resample(line, kSpacing)) {
    if (p.x >= 0.0f && p.y >= 0.0f && p.x < screen.x && p.y < screen.y) onScreen.push_back(p);
  }
  std::vector<engine::Vec2> way;
  if (onScreen.empty()) return way;
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < onScreen.size(); ++i) {
    if (glm::distance(onScreen[i], from) < glm::distance(onScreen[nearest], from)) nearest = i;
  }
  for (std::size_t i = nearest; i < onScreen.size(); ++i) way.push_back(onScreen[i]);
  for (std::size_t i = onScreen.size(); i-- > 0;) way.push_back(onScreen[i]);
  return way;
}

}  // namespace app::bot
