#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "framework/di/injected_mono.h"

namespace Project::Scripts {

// A drag handle: pressing it lets the player move its IK target.
class MovableOnMouse : public Template::Scripts::DI::InjectedMono {
 public:
  MovableOnMouse();
  ~MovableOnMouse() override;
  MovableOnMouse(const MovableOnMouse&) = delete;
  MovableOnMouse& operator=(const MovableOnMouse&) = delete;

  // Every drag handle alive on this thread (the game's), in no order, those not yet added to an
  // object too: a scene's handles are found here instead of by a search of all its objects.
  static const std::vector<MovableOnMouse*>& Alive();

  // Handles are found by the start batch while active, then hide until the pause.
  void OnSyncAfterStart() override;
  // Adds `position` to the IK target's world position.
  void MoveIkObject(const engine::Vec3& position);

  engine::Ref<engine::Node> _ikObject;

 private:
  bool _missingReported = false;
  std::vector<MovableOnMouse*>* _alive;  // the list it is in, left by the destructor
};

}  // namespace Project::Scripts
