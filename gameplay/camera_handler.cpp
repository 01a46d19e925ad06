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
  _flight.reserve(_pathPoints.size());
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
  // A second flight asked for while one waits keeps its own copy of the points.
  std::vector<engine::Vec3> own;
  std::vector<engine::Vec3>& positions = _flightWaiting ? own : _flight;
  positions.clear();
  positions.reserve(_pathPoints.size());
  for (const engine::Ref<engine::Node>& point : _pathPoints) {
    if (!point) continue;
    // A repeated point would make a segment of no length, which a spline cannot measure.
    const engine::Vec3 p = point->position();
    if (!positions.empty() && positions.back() == p) continue;
    positions.push_back(p);
  }
  if (positions.empty()) return;

  auto& wait = Template::Scripts::Utils::Require(_wait, "CameraHandler: its _wait");
  if (&positions == &_flight) {
    _flightEnd = _pathPoints.back();
    _flightWaiting = true;
    // Holding only the handler, the callback fits in place.
    wait.WaitRoutine(other.Delay, this, [this] { FlyAsAsked(); });
    return;
  }
  wait.WaitRoutine(other.Delay, this,
                   [this, positions = std::move(own), last = _pathPoints.back()]() mutable {
                     FlyAlong(std::move(positions), last);
                   });
}

void CameraHandler::FlyAsAsked() {
  _flightWaiting = false;
  FlyAlong(std::move(_flight), _flightEnd);
  _flight.clear();  // left empty, whatever a move leaves behind
}

void CameraHandler::FlyAlong(std::vector<engine::Vec3> positions,
                             const engine::Ref<engine::Node>& last) {
  if (!_camera) {
    engine::Log::Error("CameraHandler '" + sceneObject().Path() + "': no main camera to fly");
    return;
  }
  engine::Node& camera = _camera->node();
  engine::PathTween(camera, std::move(positions), kFlightSeconds,
                    engine::PathOptions{engine::PathType::CatmullRom, 10});
  if (last) engine::RotateTween(camera, last->eulerAngles(), kFlightSeconds);
}

}  // namespace Template::Scripts::DI::Utils
