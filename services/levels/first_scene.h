#pragma once

#include "engine/core/routine.h"
#include "framework/di/injected_mono.h"

namespace Template::Scripts::FirstScene {

// The first scene's start: the analytics and attribution SDKs, the frame rate, then the stored
// level. Spans three frames; the first makes ready what the others and the levels' haptics take.
class FirstScene : public DI::InjectedMono {
 public:
  // The attribution app token this build was configured with.
  static const char* AppToken();

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  engine::Routine StartRoutine_internal();
  bool _prepared = false;
};

}  // namespace Template::Scripts::FirstScene
