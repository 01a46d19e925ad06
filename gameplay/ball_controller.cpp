#include "gameplay/ball_controller.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "framework/signal/signal_bus.h"
#include "gameplay/area_hit.h"
#include "gameplay/enemy.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/player.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

void BallController::OnTriggerEnter(engine::Collider& other) {
  if (_wasCaught) return;
  const bool isGoal = other.GetComponent<AreaHit>() != nullptr;
  // Once it has touched a goal the ball touches nothing more, a hand included.
  if (isGoal) {
    if (engine::Collider* own = _collider.Value()) engine::Destroy(*own);
  }

  // A drag handle sits in the character's hierarchy but is the finger's, not the body: a ball
  // passing through it flies on.
  const bool isHandle = other.GetComponentInParent<MovableOnMouse>() != nullptr;
  if (Player* player = isHandle ? nullptr : other.GetComponentInParent<Player>()) {
    _wasCaught = true;
    StateController& controller = Require(stateController, "BallController: the StateController");
    controller.CheckIfCaughtAllBalls();
    const bool catchBall = controller.CatchBall;
    if (Enemy* enemy = _enemy.Get()) enemy->_tween.Kill(false);

    const engine::Vec3 position = _rig ? _rig->position() : node().position();
    const engine::Vec3 away = position - other.ClosestPoint(position);
    if (catchBall) {
      player->PlaceObjectInHand(node(), *this, away);
    } else {
      SetRandomPhysicsDir(away);
    }
    engine::Destroy(*this);
    return;
  }

  if (isGoal) {
    Require(_signalBus, "BallController: the scene's signal bus")
        .Fire(StateController::StateFinish{false});
  }
}

void BallController::SetRandomPhysicsDir(engine::Vec3 contact) {
  engine::Collider& collider = Require(_collider, "BallController: the ball's collider");
  engine::RigidBody& rig = Require(_rig, "BallController: the ball's rigid body");
  collider.SetIsTrigger(false);
  rig.SetKinematic(false);
  rig.SetUseGravity(true);
  // A contact at the ball's very centre has no direction: the push then only leaves in depth.
  const float length = glm::length(contact);
  engine::Vec3 dir =
      (length > 0.0f && std::isfinite(length)) ? contact / length : engine::Vec3(0.0f);
  // Replaces the depth after normalising, so the result is not unit length: contact (0, 0.3, 0.4)
  // gives (0, 0.6, 2), a force of (0, 300, 1000) at the default 500.
  dir.z = kBeatOffDepth;
  rig.AddForce(_beatOffForce * dir, engine::ForceMode::Force);
}

void BallController::Center() {
  if (engine::RigidBody* rig = _rig.Value()) engine::Destroy(*rig);
  StartRoutine(CenterObject());
}

// Has no exit of its own; the first reset comes before the first wait.
engine::Routine BallController::CenterObject() {
  for (;;) {
    node().SetLocalPosition(engine::Vec3(0.0f));
    co_await engine::WaitForSeconds{kCenterInterval};
  }
}

}  // namespace Project::Scripts
