// Time's checked setters; the clocks themselves advance in the frame loop's first step.

#include <stdexcept>

#include "engine/core/engine.h"

namespace engine {

void Time::SetTimeScale(float scale) {
  if (!(scale >= 0.0f)) throw std::invalid_argument("time scale must be zero or more");
  Engine::Current().time().timeScale = scale;
}

float Time::deltaTime() {
  const TimeState& t = Engine::Current().time();
  return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}

void Time::SetFixedDeltaTime(float dt) {
  if (!(dt > 0.0f)) throw std::invalid_argument("the fixed time step must be positive");
  Engine::Current().time().fixedDeltaTime = dt;
}

}  // namespace engine
