#pragma once

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"

namespace Template::Scripts::UI::StartMenu {

// The tap-to-start overlay of a level: the first lifted touch starts the level, wherever it
// lands, even before the overlay is shown.
class StartMenu : public DI::InjectedMono {
 public:
  using OnStartLevel = Signal::Records::StartMenu::OnStartLevel;

  engine::Ref<engine::SceneObject> _view;

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Routine ShowView();
};

}  // namespace Template::Scripts::UI::StartMenu
