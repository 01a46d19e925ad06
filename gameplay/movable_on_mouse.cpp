#include "gameplay/movable_on_mouse.h"

#include "engine/core/log.h"

namespace Project::Scripts {

void MovableOnMouse::OnSyncAfterStart() {
  sceneObject().SetActive(false);
}

void MovableOnMouse::MoveIkObject(const engine::Vec3& position) {
  if (!_ikObject) {
    // Said once: a drag calls this every frame.
    if (!_missingReported) {
      engine::Log::Error("MovableOnMouse '" + sceneObject().Path() + "': its _ikObject is missing");
    }
    _missingReported = true;
    return;
  }
  _ikObject->SetPosition(_ikObject->position() + position);
}

}  // namespace Project::Scripts
