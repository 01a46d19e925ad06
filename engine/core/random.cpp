// Every draw goes through the engine's one generator, so a seeded run repeats itself.

#include <cstdint>

#include "engine/core/engine.h"

namespace engine {

// Turns draws from the current engine's generator into integers, floats and points in a ball; an
// empty or reversed integer range returns its lower bound without drawing.
int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened first, since a full int range overflows int; Range(3, 7) has span 4 and gives 3 to 6.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) -
                                               static_cast<std::int64_t>(minInclusive));
  const std::uint64_t r = Engine::Current().random()() % span;
  return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(r));
}

float Random::value() {
  constexpr std::uint64_t kMax = (1u << 24) - 1u;
  const std::uint64_t r = Engine::Current().random()() >> 40;
  return static_cast<float>(r) / static_cast<float>(kMax);
}

float Random::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * value();
}

Vec3 Random::insideUnitSphere() {
  for (;;) {
    const Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    // Points in the cube's corners are drawn again, so the number of draws varies.
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

}  // namespace engine
