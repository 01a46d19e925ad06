/*
 * Flies the main camera along a spline through the node's children once the finish signal arrives
 * and its delay has passed. OnSyncStart collects the path points and the camera before it
 * subscribes, so the handler finds both filled in.
 */
#include "gameplay/camera_handler.h"

#include <utility>

#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "services/utils/require.h"

namespace Template::Scripts::DI::Utils {

namespace {

constexpr float kFlightSeconds = 2.0f;

}  // namespace

void CameraHandler::OnSyncStart() {
  ObtainAllPathPoints();
  _camera = engine::Camera::main();
  Template::Scripts::Utils::Require(_signalBus, "CameraHandler: the signal bus")
      .Sub(this, &CameraHandler::TriggerFinishAnimation);
}

void CameraHandler::ObtainAllPathPoints() {
  for (engine::Node* child : node().children()) _pathPoints.emplace_back(child);
}

void CameraHandler::TriggerFinishAnimation(OnTriggerFinishAnimation other) {
  // Validation warns about a path without points; here it simply means no flight.
  if (_pathPoints.empty()) return;
  std::vector<engine::Vec3> positions;
  positions.reserve(_pathPoints.size());
  for (const engine::Ref<engine::Node>& point : _pathPoints) {
    if (!point) continue;
    // A repeated point would make a segment of no length, which a spline cannot measure.
    const engine::Vec3 p = point->position();
    // Only neighbours are compared: A, A, B becomes A, B, while A, B, A keeps all three.
    if (!positions.empty() && positions.back() == p) continue;
    positions.push_back(p);
  }
  if (positions.empty()) return;
  // Taken from the unfiltered list, so the final rotation comes from the last child even when its
  // position was dropped as a repeat.
  engine::Ref<engine::Node> last = _pathPoints.back();

  auto& wait = Template::Scripts::Utils::Require(_wait, "CameraHandler: its _wait");
  // The positions are fixed when the signal arrives; the last point's angles are read only after
  // the wait.
  wait.WaitRoutine(other.Delay, this, [this, positions = std::move(positions), last]() mutable {
    if (!_camera) {
      engine::Log::Error("CameraHandler '" + sceneObject().Path() + "': no main camera to fly");
      return;
    }
    engine::Node& cameraNode = _camera->node();
    engine::PathTween(cameraNode, positions, kFlightSeconds,
                      engine::PathOptions{engine::PathType::CatmullRom, 10});
    if (last) engine::RotateTween(cameraNode, last->eulerAngles(), kFlightSeconds);
  });
}

}  // namespace Template::Scripts::DI::Utils
