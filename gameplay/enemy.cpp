#include "gameplay/enemy.h"

#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/rigid_body.h"
#include "framework/runtime/wait_system.h"
#include "framework/signal/signal_bus.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

void Enemy::OnSyncStart() {
  engine::Time::SetTimeScale(1.0f);
  Require(_signalBus, "Enemy: the scene's signal bus")
      .Sub(this, &Enemy::OnFinishLevel)
      .Sub(this, &Enemy::OnTriggerStep1)
      .Sub(this, &Enemy::OnTriggerStep2);
  _waypoints.reserve(kPathWaypoints);
  _drawPoints.reserve(kLineSpheres);
  if (_prediction) _prediction->ReserveSpheres(kLineSpheres);
}

namespace {

// The end of the throw: the ball goes to physics with its release push.
void Release(engine::Node* ball) {
  if (!ball) return;
  auto* rig = ball->sceneObject().GetComponent<engine::RigidBody>();
  if (!rig) return;
  rig->SetUseGravity(true);
  rig->SetKinematic(false);
  rig->AddForce(Enemy::kReleaseAcceleration * ball->forward(), engine::ForceMode::Acceleration);
}

}  // namespace

void Enemy::OnDestroy() {
  // A throw in flight outlives its enemy: its push then holds the ball itself, not the enemy.
  _tween.OnComplete([ball = Ball] { Release(ball.Get()); });
}

void Enemy::OnTriggerStep1(TriggerStep1) {
  Step1();
}

void Enemy::OnTriggerStep2(TriggerStep2) {
  Step2();
}

void Enemy::Step1() {
  Require(_animator, "Enemy: its animator").SetEnabled(true);
}

void Enemy::Step2() {
  engine::Node& ball = Require(Ball, "Enemy: the ball");
  const ::Project::Scripts::AreaHit& area = Require(AreaHit, "Enemy: the goal area");

  // A throw still in flight ends where it is; its release push never comes.
  _tween.Kill(false);
  ball.SetParent(nullptr, true);

  const engine::Vec3 target = area.GetRandomPos();
  const engine::Vec3 start = ball.position();
  const float ry = engine::Random::Range(TrajectoryYRandom.x, TrajectoryYRandom.y);
  const float rx = engine::Random::Range(TrajectoryXRandom.x, TrajectoryXRandom.y);
  const engine::Vec3 middle = start + 0.5f * (target - start) + engine::Vec3(rx, ry, 0.0f);

  engine::PathOptions options;
  options.type = engine::PathType::CatmullRom;
  options.resolution = kPathResolution;
  _waypoints.assign({start, middle, target});
  _tween = engine::PathTween(ball, std::move(_waypoints), DurationOfBall, options);
  _waypoints.clear();  // left empty, whatever a move leaves behind
  _tween.SetEase(engine::Ease::InCubic);
  // Only the enemy is held, small enough for the callback to keep in place; its ball is read
  // when the push comes.
  _tween.OnComplete([this] { Release(Ball.Get()); });

  StartRoutine(Template::Scripts::Runtime::Utils::WaitForSeconds(kPredictionDelay, [this] {
    // A caught ball's tween is killed: there is no path left to show.
    if (!_tween.IsActive()) return;
    _tween.PathGetDrawPoints(_drawPoints, kDrawSubdivisions);
    if (_drawPoints.empty()) return;
    Require(_prediction, "Enemy: its prediction line").CreatePrediction(_drawPoints);
  }));
}

void Enemy::OnFinishLevel(FinishSignal) {
  // Cancels a prediction line still waiting to be drawn; the tween is no routine, so a ball in
  // flight carries on.
  StopAllRoutines();
}

void Enemy::KillTween() {
  _tween.Kill(false);
}

void Enemy::KillAllStates() {
  StopAllRoutines();
}

}  // namespace Project::Scripts
