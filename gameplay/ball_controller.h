#pragma once

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "framework/di/injected_mono.h"
#include "gameplay/state_controller.h"

namespace Project::Scripts {

class Enemy;

// Decides what happens to a thrown ball: anything in the character's hierarchy catches it (into
// a free hand or beaten off), a goal area loses the level.
class BallController : public Template::Scripts::DI::InjectedMono {
 public:
  // The beat-off push always leaves towards +Z by this many times the force.
  static constexpr float kBeatOffDepth = 2.0f;
  static constexpr float kCenterInterval = 0.1f;  // game seconds

  void OnTriggerEnter(engine::Collider& other) override;
  void SetRandomPhysicsDir(engine::Vec3 contact);
  void Center();
  engine::Routine CenterObject();

  bool _wasCaught = false;
  Template::Scripts::DI::Get<engine::RigidBody> _rig{this};
  Template::Scripts::DI::Get<engine::Collider> _collider{this};
  Template::Scripts::DI::In<StateController> stateController{this};
  engine::Ref<Enemy> _enemy;
  float _beatOffForce = 500.0f;
};

}  // namespace Project::Scripts
