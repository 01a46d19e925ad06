#include "gameplay/player.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "framework/signal/signal_bus.h"
#include "gameplay/ball_controller.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

void Player::OnSyncStart() {
  Require(_signalBus, "Player: the scene's signal bus").Sub(this, &Player::SlowMo);
  // Each hand holds one ball at most.
  for (const Hand& hand : Hands) {
    if (engine::Node* node = hand.HandTransform.Get()) node->ReserveChildren(1);
  }
}

void Player::PlaceObjectInHand(engine::Node& objectToPlace, BallController& _ballController,
                               engine::Vec3 physicsVector) {
  Hand* free = nullptr;
  // With hands marked used, without a transform, and free, in that order, the first is passed
  // over, the second is logged and the third takes the ball.
  for (Hand& hand : Hands) {
    if (hand.IsUsed) continue;
    if (!hand.HandTransform) {
      // A hand the scene left empty can hold nothing; the next one is tried.
      engine::Log::Error("Player '" + sceneObject().Path() + "': a hand has no HandTransform");
      continue;
    }
    free = &hand;
    break;
  }
  if (!free) {
    _ballController.SetRandomPhysicsDir(physicsVector);
    return;
  }
  *free = Hand{free->HandTransform, true};
  objectToPlace.SetParent(free->HandTransform.Get(), true);
  objectToPlace.SetLocalPosition(engine::Vec3(0.0f));
  _ballController.Center();
}

void Player::EnterSlowMo() {
  Require(_signalBus, "Player: the scene's signal bus").Fire(OnEnterSlowMo{true});
}

void Player::SlowMo(OnEnterSlowMo other) {
  if (other.EnableSlowMo) {
    engine::Time::SetTimeScale(0.0f);
    Require(_signalBus, "Player: the scene's signal bus").Fire(OnStartFirstTrailer{true, false});
  } else {
    StartRoutine(NormalTime());
  }
}

// From 0 with a fixed step of 0.02 this takes about 50 frames. The last step can overshoot, so the
// scale is set to exactly 1 after the loop.
engine::Routine Player::NormalTime() {
  // One fixed step per frame, whatever the frame's length: the ramp takes as many frames on
  // every device.
  while (engine::Time::timeScale() < 1.0f) {
    engine::Time::SetTimeScale(engine::Time::timeScale() + engine::Time::fixedDeltaTime());
    co_await engine::NextFrame{};
  }
  engine::Time::SetTimeScale(1.0f);
}

}  // namespace Project::Scripts
