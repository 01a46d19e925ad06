#pragma once

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "framework/di/injected_mono.h"

namespace Project::Scripts {

// A drag handle: pressing it lets the player move its IK target.
class MovableOnMouse : public Template::Scripts::DI::InjectedMono {
 public:
  // Handles are found by the start batch while active, then hide until the pause.
  void OnSyncAfterStart() override;
  // Adds `position` to the IK target's world position.
  void MoveIkObject(const engine::Vec3& position);

  engine::Ref<engine::Node> _ikObject;

 private:
  bool _missingReported = false;
};

}  // namespace Project::Scripts
