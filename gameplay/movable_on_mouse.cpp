/*
 * Hides the handle's own scene object after start and, on request, shifts the separate IK target
 * by an offset in world space.
 */
#include "gameplay/movable_on_mouse.h"

#include "engine/core/log.h"

namespace Project::Scripts {

void MovableOnMouse::OnSyncAfterStart() {
  sceneObject().SetActive(false);
}

void MovableOnMouse::MoveIkObject(const engine::Vec3& position) {
  if (!_ikObject) {
    engine::Log::Error("MovableOnMouse '" + sceneObject().Path() + "': its _ikObject is missing");
    return;
  }
  _ikObject->SetPosition(_ikObject->position() + position);
}

}  // namespace Project::Scripts
