#pragma once

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/rect_transform.h"
#include "framework/di/injected_mono.h"
#include "framework/runtime/wait_system.h"
#include "framework/signal/signals.h"

namespace Template::Scripts::UI::Tutorial {

// A tutorial hand shown at a screen position; its click animation starts half a second of game
// time after it appears.
class ClickTutoralUi : public DI::InjectedMono {
 public:
  using ClickTutorialSignal = Signal::Records::ClickTutoralUi::ClickTutorialSignal;
  using ClickTutorialAnchorPositionSignal =
      Signal::Records::ClickTutoralUi::ClickTutorialAnchorPositionSignal;

  void OnSyncStart() override;
  void OnTutorialPos(ClickTutorialAnchorPositionSignal obj);
  void OnTutorialSignal(ClickTutorialSignal obj) { Show(obj.IsActive); }
  void Show(bool value);
  void StartAnimation();
  void StopAnimation();

  engine::Ref<engine::RectTransform> _view;
  engine::Ref<engine::Animator> _animator1;
  // The half second before the animation counts real time, so a hand shown while the game's
  // time stands still (a level's pause) still starts to tap.
  bool _realTimeDelay = false;

 private:
  void StartAnimator();
  engine::Routine StartAfterRealTime();

  DI::In<Runtime::WaitSystem> _waitSystem{this};
  // The delayed start asked for by the last StartAnimation; a newer start cancels it.
  engine::RoutineHandle _pendingStart;
};

}  // namespace Template::Scripts::UI::Tutorial
