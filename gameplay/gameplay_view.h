#pragma once

#include "engine/core/object.h"
#include "engine/ui/button.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"

namespace Project::Scripts {

// The pause's continue button: shown with the second hint, it ends the pause.
class GameplayView : public Template::Scripts::DI::InjectedMono {
 public:
  void OnSyncStart() override;
  // Shows the button, whatever the record says.
  void ShowButton(OnStartSecondTrailer other);
  void OnContinue();

  engine::Ref<engine::Button> _continueButton;
};

}  // namespace Project::Scripts
