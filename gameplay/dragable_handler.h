#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"
#include "gameplay/camera_handler.h"
#include "gameplay/handle_look.h"
#include "gameplay/movable_on_mouse.h"

namespace Project::Scripts {

// Turns the pointer into drag-handle movement: a press on a handle selects it, and each frame of
// the held press moves its IK target by the pointer's travel on screen.
class DragableHandler : public Template::Scripts::DI::InjectedMono {
 public:
  using FinishSignal = Template::Scripts::Signal::Records::FinishLevelHandler::FinishSignal;

  void OnSyncStart() override;
  void SetStartDrag();
  void UpdateDrag();
  void EndDrag() { _isDrag = false; }
  // Shows every handle, whichever way the pause goes.
  void EnableElements(OnEnterSlowMo other);
  void OnFinish(FinishSignal signal);

  Template::Scripts::DI::In<Template::Scripts::DI::Utils::CameraHandler> _cameraHandler{this};
  engine::Vec2 _startDrag{0.0f};
  float PowerToDrag = 50.0f;
  bool _isDrag = false;
  std::vector<engine::Ref<MovableOnMouse>> elements;
  engine::Ref<MovableOnMouse> _current;

 protected:
  void Update() override;

 private:
  void SetElementsActive(bool active);
  // The held handle shows that it is held; the one let go goes back to rest.
  void ShowGrab();

  engine::Ref<HandleLook> _shownGrab;

  std::vector<engine::RaycastHit> _hits;  // reused by every press
};

}  // namespace Project::Scripts
