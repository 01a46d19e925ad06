/*
 * Small independent behaviours for the cursor, camera-facing nodes and background figures, each
 * working on its own node, component or reference and skipping the work when that is missing.
 */
#include "gameplay/scene_scripts.h"

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"

namespace Project::Scripts {

void ShowCursor::Start() {
  if (_cursor) _cursor->SetActive(false);
}

void ShowCursor::Update() {
  if (_cursor) _cursor->node().SetPosition(engine::Vec3(engine::Input::mousePosition(), 0.0f));
}

void ZeroPosition::Awake() {
  if (engine::Camera* camera = engine::Camera::main()) _cameraTransform = &camera->node();
}

void ZeroPosition::Update() {
  if (_cameraTransform) node().LookAt(_cameraTransform->position());
}

void RagDoll::Start() {
  time = engine::Random::Range(1.0f, 4.0f);
}

void RagDoll::Update() {
  counter += engine::Time::deltaTime();
  if (counter > time) {
    if (auto* animator = GetComponent<engine::Animator>()) animator->SetEnabled(false);
  }
}

void poses::Start() {
  // Zero or less asks for a random pose from 1 to 11. Pose 12 is never drawn, so it appears only
  // when the scene sets it; 13 or more falls back to a random one.
  if (pose <= 0) pose = engine::Random::Range(1, kLastRandomPose + 1);
  if (pose > kLastPose) pose = engine::Random::Range(1, kLastRandomPose + 1);
  if (auto* animator = GetComponent<engine::Animator>()) animator->SetInteger("pose", pose);
}

}  // namespace Project::Scripts
