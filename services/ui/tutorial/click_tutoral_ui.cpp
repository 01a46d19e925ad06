#include "services/ui/tutorial/click_tutoral_ui.h"

#include "framework/signal/signal_bus.h"

namespace Template::Scripts::UI::Tutorial {

void ClickTutoralUi::OnSyncStart() {
  StopAnimation();
  _signalBus->Sub(this, &ClickTutoralUi::OnTutorialSignal);
  _signalBus->Sub(this, &ClickTutoralUi::OnTutorialPos);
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
  if (_pendingStart) _waitSystem->Cancel(_pendingStart);
  _pendingStart = _waitSystem->WaitRoutine(0.5f, this, [this] {
    _pendingStart = {};
    if (!_animator1) return;
    _animator1->sceneObject().SetActive(true);
    _animator1->SetEnabled(true);
  });
}

void ClickTutoralUi::StopAnimation() {
  // A pending delayed start is left to come due: hiding the hand does not cancel it.
  if (_view) _view->sceneObject().SetActive(false);
  if (!_animator1) return;
  _animator1->SetEnabled(false);
  _animator1->sceneObject().SetActive(false);
}

}  // namespace Template::Scripts::UI::Tutorial
