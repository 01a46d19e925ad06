#pragma once

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"

namespace Project::Scripts {

// Moves a screen-space cursor element with the pointer; the cursor starts hidden.
class ShowCursor : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> _cursor;

 protected:
  void Start() override;
  void Update() override;
};

// Keeps its node turned toward the main camera.
class ZeroPosition : public engine::Behaviour {
 public:
  engine::Ref<engine::Node> _cameraTransform;

 protected:
  void Awake() override;
  void Update() override;
};

// A background figure that collapses into its physics after a random 1 to 4 seconds of game
// time, by switching its animator off.
class RagDoll : public engine::Behaviour {
 public:
  float time = 0.0f;
  float counter = 0.0f;

 protected:
  void Start() override;
  void Update() override;
};

// Puts a background figure in one of the animator's numbered poses.
class poses : public engine::Behaviour {  // NOLINT(readability-identifier-naming): scene name
 public:
  static constexpr int kLastRandomPose = 11;
  static constexpr int kLastPose = 12;

  int pose = 0;

 protected:
  void Start() override;
};

}  // namespace Project::Scripts
