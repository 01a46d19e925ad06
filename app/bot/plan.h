#pragma once

// The bot's drags planned on screen: a ball's line as points a finger can follow.

#include <random>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace app::bot {

// Points along the line every `spacing` pixels, from its start to its end.
std::vector<engine::Vec2> Resample(const std::vector<engine::Vec2>& line, float spacing);

// Where a player aims for a ring: on it, or off by a normal error of `noise` pixels on each axis.
// The error draws from a stream of its own, so the game's draws stay those of a run without
// noise; it follows the run's seed.
class AimError {
 public:
  AimError(const engine::Engine& engine, float noise);
  engine::Vec2 operator()(engine::Vec2 ring);

 private:
  float noise_;
  std::mt19937_64 random_;
};

}  // namespace app::bot
