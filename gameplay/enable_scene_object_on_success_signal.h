#pragma once

#include "engine/core/math.h"
#include "engine/core/type_registry.h"
#include "framework/di/injected_mono.h"
#include "framework/runtime/wait_system.h"
#include "framework/signal/signals.h"

namespace Project::Scripts {

// Runs a scene-wired event (confetti and the like) a set or random time after a win.
class EnableSceneObjectOnSuccessSignal : public Template::Scripts::DI::InjectedMono {
 public:
  using StateFinish = Template::Scripts::Signal::Records::StateController::StateFinish;

  void OnSyncStart() override;
  void OnFinish(StateFinish obj);

  engine::SceneEvent Event;
  float Delay = 1.0f;
  bool RandomDelay = false;
  engine::Vec2 RandomDelayValue{0.0f};
  Template::Scripts::DI::In<Template::Scripts::Runtime::WaitSystem> _wait{this};
};

}  // namespace Project::Scripts
