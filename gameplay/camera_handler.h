#pragma once

#include <vector>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/render/camera.h"
#include "framework/di/injected_mono.h"
#include "framework/runtime/wait_system.h"
#include "framework/signal/signals.h"

namespace Template::Scripts::DI::Utils {

// Owns the scene's main camera and flies it along the finish path at the end of a level.
class CameraHandler : public Template::Scripts::DI::SingleMono {
 public:
  void OnSyncStart() override;
  // Appends the node's direct children, in child order, to the path.
  void ObtainAllPathPoints();
  void TriggerFinishAnimation(OnTriggerFinishAnimation other);

  In<Template::Scripts::Runtime::WaitSystem> _wait{this};
  engine::Ref<engine::Camera> _camera;
  std::vector<engine::Ref<engine::Node>> _pathPoints;

 private:
  // The flight waiting for its delay: where the points stood when it was asked for, made in
  // room kept from the start so that asking allocates nothing.
  void FlyAsAsked();
  void FlyAlong(std::vector<engine::Vec3> positions, const engine::Ref<engine::Node>& last);
  std::vector<engine::Vec3> _flight;
  engine::Ref<engine::Node> _flightEnd;
  bool _flightWaiting = false;
};

}  // namespace Template::Scripts::DI::Utils
