#pragma once

#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/ui/graphic.h"
#include "framework/di/injected_mono.h"

namespace Template::Scripts::UI::WinLose {

// One result screen (success or fail), hidden until the finish flow shows it.
class FinishView : public DI::InjectedMono {
 public:
  void OnSyncStart() override;
  // Shows the view; the earned amount is written as a compact money text ("$20").
  void Show(bool showEarn, int amountEarn);
  // The view's button: runs the actions wired in the scene.
  void OnCollect() { _onPress.Invoke(); }

  engine::Ref<engine::SceneObject> _earn;  // optional
  engine::Ref<engine::Text> _earnText;     // optional
  engine::Ref<engine::SceneObject> _view;
  engine::SceneEvent _onPress;
};

}  // namespace Template::Scripts::UI::WinLose
