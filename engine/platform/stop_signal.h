#pragma once

#include "engine/core/engine.h"

namespace engine {

// SIGTERM and SIGINT end a run the way closing its window does: the frame loop stops after the
// frame it is in, the preferences are written, scratch folders are removed, and the program
// exits with 128 + the signal's number. A second such signal while that is under way ends the
// program at once.
void CatchStopSignals();

// The stop signal that came, or 0.
int StopSignal();

// Under a file size limit a write past it would kill the program (SIGXFSZ) in the middle of a
// line; ignored, the write fails with EFBIG instead and is reported like any other failure.
void IgnoreFileSizeSignal();

// Turns a stop signal into the engine's quit request at the end of a frame.
class StopOnSignal final : public EngineModule {
 public:
  explicit StopOnSignal(Engine& engine) : engine_(engine) {}
  void Render() override {
    if (StopSignal() != 0) engine_.RequestQuit();
  }

 private:
  Engine& engine_;
};

}  // namespace engine
