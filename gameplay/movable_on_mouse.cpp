#include "gameplay/movable_on_mouse.h"

#include <vector>

#include "engine/core/log.h"

namespace Project::Scripts {

namespace {
std::vector<MovableOnMouse*>& AliveHere() {
  // Never freed: a handle kept by a static (a scene held to the end of the process) may go after
  // the thread's own objects.
  thread_local auto* alive = new std::vector<MovableOnMouse*>();
  return *alive;
}
}  // namespace

MovableOnMouse::MovableOnMouse() : _alive(&AliveHere()) {
  _alive->push_back(this);
}

MovableOnMouse::~MovableOnMouse() {
  std::erase(*_alive, this);
}

const std::vector<MovableOnMouse*>& MovableOnMouse::Alive() {
  return AliveHere();
}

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
