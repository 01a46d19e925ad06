#pragma once

#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"

namespace Project::Scripts {

class MovableOnMouse;

// One sphere of the prediction line; its capsule is the sphere's trigger volume.
class PredictionObject : public Template::Scripts::DI::InjectedMono {
 public:
  // World radius of the sphere's trigger under a uniform scale.
  static constexpr float kWorldSize = 1.2f;

  void OnSyncStart() override;

  Template::Scripts::DI::Get<engine::CapsuleCollider> _collider{this};
};

// The ball's coming flight as a row of spheres. It checks on real time, so it goes on during
// the slow-motion pause, whether the character's colliders cross the line: then the spheres
// turn green, and the first time the second hint is fired.
class Prediction : public Template::Scripts::DI::InjectedMono {
 public:
  static constexpr int kSphereLayer = 7;
  static constexpr float kCheckInterval = 0.01f;  // real seconds

  void OnSyncStart() override;
  void LateUpdate() override;
  engine::Routine MyUpdate();
  // Keeps ready a line of up to `spheres` spheres, made hidden at the end of the level's first
  // frame (after its starting state is taken, which they so do not change), so that building
  // the line in play makes nothing new. A longer line, or a second one while it shows, is made
  // fresh.
  void ReserveSpheres(std::size_t spheres);
  void CreatePrediction(const std::vector<engine::Vec3>& path);
  void ChangePredictionColor(bool other);
  void CheckIfTriggered(bool value);
  void OnFinish(OnEnterSlowMo other);

  // Where the line passes the plane the hands move in (the depth of the drag handles' targets),
  // nearest the hands when it passes more than once: the place the hand must cover to stop the
  // ball. Empty before the line is built, once it is gone, and for a line that never reaches the
  // hands' depth or a level without drag handles.
  std::optional<engine::Vec3> MarkerPoint() const;
  // Whether the last check found the line crossed (the spheres are green).
  bool green() const { return _green; }

  engine::MaterialPtr _defaultPrediction;
  engine::MaterialPtr _greenPrediction;
  float _predictionScale = 0.0f;  // must be above 0
  // Weak: a sphere destroyed by anything else simply reads empty and is skipped.
  std::vector<engine::Ref<PredictionObject>> _predictionObjects;
  bool _collidedOnce = false;

 private:
  // One pass of the check: whether any segment's ray meets a collider tagged "Player".
  bool PathCrossed();
  void PlaceMarker(const std::vector<engine::Vec3>& path);
  // The scene's drag handles into `_handles`, hidden ones too, in the order a search of the
  // scene finds them.
  void GatherHandles();
  void MakePool();
  // Shows the kept line along `path`; false when it cannot (too short, in use, or gone).
  bool ShowPooled(const std::vector<engine::Vec3>& path);
  void BuildFresh(const std::vector<engine::Vec3>& path);

  std::vector<engine::RaycastHit> _hits;  // reused by every pass
  std::vector<MovableOnMouse*> _handles;  // reused by every marker placement
  std::size_t _poolWanted = 0;
  bool _poolMade = false;
  bool _poolShown = false;
  engine::Ref<engine::SceneObject> _poolRoot;
  std::vector<engine::Ref<PredictionObject>> _pool;
  std::optional<engine::Vec3> _marker;
  bool _green = false;
};

}  // namespace Project::Scripts
