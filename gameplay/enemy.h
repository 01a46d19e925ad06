#pragma once

#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/tween/tween.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"
#include "gameplay/area_hit.h"
#include "gameplay/prediction.h"

namespace Project::Scripts {

// Throws one ball at the player's side: wakes its animator at the first throw step, and at the
// second sends its ball along a curved three-point path into a random point of its goal area.
class Enemy : public Template::Scripts::DI::InjectedMono {
 public:
  using FinishSignal = Template::Scripts::Signal::Records::FinishLevelHandler::FinishSignal;
  using TriggerStep1 = Template::Scripts::Signal::Records::StateController::TriggerStep1;
  using TriggerStep2 = Template::Scripts::Signal::Records::StateController::TriggerStep2;

  // The throw's release push, along the ball's forward axis, in acceleration mode.
  static constexpr float kReleaseAcceleration = 1000.0f;
  // Game seconds between the throw and sampling its path: the path is final only once the tween
  // has first updated.
  static constexpr float kPredictionDelay = 0.1f;
  static constexpr int kPathResolution = 10;
  static constexpr int kDrawSubdivisions = 10;
  // Start, the randomly shifted middle and the target.
  static constexpr int kPathWaypoints = 3;
  // The spheres of the line drawn along that path.
  static constexpr int kLineSpheres = kPathWaypoints * kDrawSubdivisions + 1;

  void OnSyncStart() override;
  void OnDestroy() override;
  void OnTriggerStep1(TriggerStep1);
  void OnTriggerStep2(TriggerStep2);
  void Step1();
  void Step2();
  void OnFinishLevel(FinishSignal);
  void KillTween();
  void KillAllStates();

  Template::Scripts::DI::Get<engine::Animator> _animator{this};
  Template::Scripts::DI::Get<Prediction> _prediction{this};
  engine::Ref<::Project::Scripts::AreaHit> AreaHit;
  engine::Ref<engine::Node> Ball;
  float DurationOfBall = 1.0f;           // game seconds
  engine::Vec2 TrajectoryXRandom{0.0f};  // x = minimum, y = maximum
  engine::Vec2 TrajectoryYRandom{0.0f};
  engine::Tween _tween;

 private:
  // The next throw's waypoints, made before play; the tween takes them over.
  std::vector<engine::Vec3> _waypoints;
  // The points of the line drawn along the throw, in room made before play.
  std::vector<engine::Vec3> _drawPoints;
};

}  // namespace Project::Scripts
