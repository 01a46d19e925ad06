/*
 * Shows or hides a tutorial hand on two bus signals, and starts its click animation half a second
 * after showing it. Both signals end in StartAnimation or StopAnimation. The delay, held in
 * _pendingStart, runs as this component's own real-time routine or in the WaitSystem, as
 * _realTimeDelay selects.
 */
#include "services/ui/tutorial/click_tutoral_ui.h"

#include "framework/signal/signal_bus.h"

#include "services/utils/require.h"

namespace Template::Scripts::UI::Tutorial {

void ClickTutoralUi::OnSyncStart() {
  StopAnimation();
  auto& bus = Utils::Require(_signalBus, "ClickTutoralUi: the scene's signal bus");
  bus.Sub(this, &ClickTutoralUi::OnTutorialSignal);
  bus.Sub(this, &ClickTutoralUi::OnTutorialPos);
}

void ClickTutoralUi::OnTutorialPos(ClickTutorialAnchorPositionSignal obj) {
  if (_view) _view->anchoredPosition = {obj.Position.x, obj.Position.y};
  if (obj.IsActive) {
    StartAnimation();
  } else {
    StopAnimation();
  }
}

void ClickTutoralUi::Show(bool value) {
  if (value) {
    StartAnimation();
  } else {
    StopAnimation();
  }
}

void ClickTutoralUi::StartAnimation() {
  if (_view) _view->sceneObject().SetActive(true);
  auto& wait = Utils::Require(_waitSystem, "ClickTutoralUi: the WaitSystem");
  // A repeated start restarts the delay: asked for at 0.0 s and again at 0.3 s, the animation
  // begins at 0.8 s.
  if (_pendingStart) {
    // Each kind of wait is cancelled where it runs.
    if (_realTimeDelay) {
      StopRoutine(_pendingStart);
    } else {
      wait.Cancel(_pendingStart);
    }
  }
  if (_realTimeDelay) {
    _pendingStart = StartRoutine(StartAfterRealTime());
    return;
  }
  _pendingStart = wait.WaitRoutine(0.5f, this, [this] {
    _pendingStart = {};
    StartAnimator();
  });
}

engine::Routine ClickTutoralUi::StartAfterRealTime() {
  co_await engine::WaitForSecondsRealtime{0.5f};
  // Cleared once the delay is over, so the next StartAnimation does not try to stop a finished
  // routine.
  _pendingStart = {};
  StartAnimator();
}

void ClickTutoralUi::StartAnimator() {
  if (!_animator1) return;
  // StopAnimation both disables the animator and deactivates its object, so both are undone here.
  _animator1->sceneObject().SetActive(true);
  _animator1->SetEnabled(true);
}

void ClickTutoralUi::StopAnimation() {
  // A pending delayed start is left to come due: hiding the hand does not cancel it.
  if (_view) _view->sceneObject().SetActive(false);
  if (!_animator1) return;
  _animator1->SetEnabled(false);
  _animator1->sceneObject().SetActive(false);
}

}  // namespace Template::Scripts::UI::Tutorial
