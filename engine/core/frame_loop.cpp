// One frame, in the engine's fixed order.

#include <algorithm>

#include "engine/core/engine_internal.h"

namespace engine {

void Engine::Step() {
  TimeState& t = time_;
  // 1. time
  double unscaled = options_.fixedFrameSeconds;
  if (!options_.fixedStep) {
    const double now = clock_->Now();
    if (clockStarted_) unscaled = now - lastClock_;
    lastClock_ = now;
    clockStarted_ = true;
  }
  unscaled = std::max(unscaled, 0.0);
  // Counted in the frame deltas' own precision, so real time and unscaled time agree to the bit
  // whenever no frame was capped.
  t.realtime += static_cast<float>(unscaled);
  unscaled = std::min(unscaled, static_cast<double>(t.maximumDeltaTime));
  t.unscaledDeltaTime = static_cast<float>(unscaled);
  t.deltaTime = t.unscaledDeltaTime * t.timeScale;
  t.unscaledTime += t.unscaledDeltaTime;
  t.time += t.deltaTime;
  ++t.frameCount;

  // 2. first frames: a new scene's components (and with them its container's start batch) are
  // set up before any physics step or trigger message can reach them
  RunStarts();

  // 3. physics, in fixed steps of scaled time
  t.fixedAccumulator += t.deltaTime;
  while (t.fixedDeltaTime > 0.0f && t.fixedAccumulator + 1e-9 >= t.fixedDeltaTime) {
    t.fixedAccumulator -= t.fixedDeltaTime;
    t.fixedTime += t.fixedDeltaTime;
    t.inFixedStep = true;
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = behaviours_[i];
      if (c && c->started_ && c->isActiveAndEnabled()) {
        try {
          c->FixedUpdate();
        } catch (...) {
          ReportException(Describe(*c, "FixedUpdate").c_str(), std::current_exception());
        }
      }
    }
    ForEachModule("physics step", [&](EngineModule& m) { m.FixedStep(t.fixedDeltaTime); });
    t.inFixedStep = false;
  }

  // 4. input, then updates; what woke during physics starts first
  input_.BeginFrame();
  if (inputSource_) Guard("input", [&] { inputSource_->Poll(input_, t.frameCount); });
  RunStarts();
  {
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = behaviours_[i];
      if (c && c->started_ && c->isActiveAndEnabled()) {
        try {
          c->Update();
        } catch (...) {
          ReportException(Describe(*c, "Update").c_str(), std::current_exception());
        }
      }
    }
  }

  // 5. routines
  RunRoutines();

  // 6. tweens, animators, timelines, IK
  ForEachModule("animation", [&](EngineModule& m) { m.Animate(t.deltaTime, t.unscaledDeltaTime); });

  // 7. late updates and drawing
  {
    const std::size_t n = behaviours_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = behaviours_[i];
      if (c && c->started_ && c->isActiveAndEnabled()) {
        try {
          c->LateUpdate();
        } catch (...) {
          ReportException(Describe(*c, "LateUpdate").c_str(), std::current_exception());
        }
      }
    }
  }
  ForEachModule("render", [](EngineModule& m) { m.Render(); });

  // 8. end of frame
  FinishDestructions();
  if (pendingLoad_ >= 0) LoadRequestedScene();
}

void Engine::Run(std::uint64_t frames) {
  for (std::uint64_t i = 0; i < frames && !quitRequested_; ++i) Step();
}

}  // namespace engine
