#pragma once

#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"

namespace Template::Samples::Signals {

// Fires the held direction keys as a signal every frame something is held.
class InputSignalSystem final : public Template::Scripts::DI::InjectedMono {
 protected:
  void Update() override;
};

// Moves its own node by the directions each input signal carries.
class PlayerSignalController final : public Template::Scripts::DI::InjectedMono {
 public:
  void OnInputData(InputSignalData obj);

 protected:
  // Subscribes on its first frame rather than in OnSyncStart: any moment after injection works.
  void Start() override;
};

}  // namespace Template::Samples::Signals
