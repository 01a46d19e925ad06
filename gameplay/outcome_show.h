#pragma once

#include <array>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/physics/colliders.h"
#include "engine/render/mesh_renderer.h"
#include "framework/di/injected_mono.h"
#include "gameplay/area_hit.h"
#include "gameplay/ball_controller.h"

namespace Project::Scripts {

// Tells the outcome of each ball at a glance, beside the level's own signals: a caught ball pops
// where the hand took it (a flash that swells and fades, a burst of sparks, the ball itself
// punched larger for a moment) and "CAUGHT!" shows; a ball at its goal makes the goal flash and
// "MISSED" shows. It watches the balls rather than being told: a caught ball's controller is
// gone, a ball at its goal has lost its collider. Everything it shows is made at the start (the
// texts are objects of the scene, the sparks are made here) and only moved and shown later.
class OutcomeShow : public Template::Scripts::DI::InjectedMono {
 public:
  static constexpr int kSparks = 12;
  static constexpr float kPopSeconds = 0.45f;   // real seconds
  static constexpr float kFlashSeconds = 0.9f;  // real seconds
  static constexpr float kPunchScale = 1.6f;    // the caught ball at its largest

  void OnSyncStart() override;

  engine::Ref<engine::SceneObject> _caught;  // the "CAUGHT!" text, hidden at rest
  engine::Ref<engine::SceneObject> _missed;  // the "MISSED" text, hidden at rest
  float _textSeconds = 1.8f;                 // real seconds a text stays
  engine::Color _sparkColor{1.0f, 0.86f, 0.25f, 1.0f};
  engine::Color _flashColor{1.0f, 0.25f, 0.2f, 1.0f};

  // What the last outcome was, for tests and pictures.
  int catchesShown() const { return _catches; }
  int missesShown() const { return _misses; }

 protected:
  void Update() override;

 private:
  struct Watched {
    engine::Ref<BallController> controller;
    engine::Ref<engine::Collider> collider;
    engine::Ref<engine::Node> node;
    engine::Ref<AreaHit> goal;
    engine::Vec3 restScale{1.0f};
    bool decided = false;
  };
  struct GoalLook {
    engine::Ref<AreaHit> goal;
    engine::Ref<engine::MeshRenderer> renderer;
    engine::Color rest{1.0f};
  };
  struct Spark {
    engine::Ref<engine::SceneObject> object;
    engine::Vec3 direction{0.0f};
  };

  // A ball that knows no enemy's goal has reached the nearest one.
  const AreaHit* NearestGoal(const Watched& ball) const;
  void Pop(Watched& ball);
  void Flash(const AreaHit* goal);
  void ShowText(engine::SceneObject* show, engine::SceneObject* hide);
  void AnimatePop(float t);
  void AnimateFlash(float t);

  std::vector<Watched> _balls;
  std::vector<GoalLook> _goalLooks;
  std::array<Spark, kSparks> _sparks;
  engine::Ref<engine::SceneObject> _glow;
  engine::Ref<engine::Node> _punched;
  engine::Vec3 _punchedRest{1.0f};
  engine::Vec3 _popAt{0.0f};
  const AreaHit* _flashing = nullptr;
  float _popTime = -1.0f;    // real seconds since the last pop, below 0 when none plays
  float _flashTime = -1.0f;  // real seconds since the last goal flash
  float _textTime = -1.0f;
  engine::Ref<engine::SceneObject> _text;
  int _catches = 0;
  int _misses = 0;
};

}  // namespace Project::Scripts
