#pragma once

#include "engine/core/object.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"
#include "services/ui/tutorial/click_tutoral_ui.h"

namespace Project::Scripts {

// The first level's teacher: when the first pause of the scene begins, the tutorial hand appears
// on the drag handle the player should take; the first grab of a handle puts it away for good.
// The hand's rectangle has its anchors at its canvas's bottom-left corner, so its anchored
// position is the screen point divided by the canvas's scale.
class FreezeTutorial : public Template::Scripts::DI::InjectedMono {
 public:
  void OnSyncStart() override;
  void OnStartFirstTrailer(Project::Scripts::OnStartFirstTrailer obj);

  engine::Ref<Template::Scripts::UI::Tutorial::ClickTutoralUi> _tutorial;
  engine::Ref<engine::SceneObject> _handle;

 private:
  enum class Stage { Waiting, Shown, Done };
  Stage _stage = Stage::Waiting;
};

}  // namespace Project::Scripts
