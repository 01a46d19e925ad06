/*
 * Cuts a polyline into short steps for a drag and scatters aim points with a random error. The two
 * parts share no state; AimError carries its generator from call to call, so the order of calls
 * decides each error.
 */
#include "app/bot/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace app::bot {

std::vector<engine::Vec2> Resample(const std::vector<engine::Vec2>& line, float spacing) {
  std::vector<engine::Vec2> out;
  if (line.empty()) return out;
  out.push_back(line.front());
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const float length = glm::distance(line[i], line[i + 1]);
    // Rounded up so no step exceeds `spacing`, which must be positive: 25 pixels at 10 give 3
    // steps. Corners are kept.
    const int steps = std::max(1, static_cast<int>(std::ceil(length / spacing)));
    for (int s = 1; s <= steps; ++s) {
      out.push_back(line[i] + (line[i + 1] - line[i]) * (static_cast<float>(s) / steps));
    }
  }
  return out;
}

namespace {

std::uint64_t AimSeed(const engine::Engine& engine) {
  const std::uint64_t seed =
      engine.options().seeded ? engine.options().seed : std::random_device{}();
  // The XOR gives a seeded run a different but repeatable stream.
  return seed ^ 0x9e3779b97f4a7c15ull;
}

}  // namespace

AimError::AimError(const engine::Engine& engine, float noise)
    : noise_(noise), random_(AimSeed(engine)) {}

engine::Vec2 AimError::operator()(engine::Vec2 ring) {
  if (noise_ <= 0.0f) return ring;
  std::normal_distribution<float> error(0.0f, noise_);
  const float dx = error(random_);
  const float dy = error(random_);
  return ring + engine::Vec2(dx, dy);
}

}  // namespace app::bot
