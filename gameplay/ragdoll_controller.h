#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/ik/biped_ik.h"
#include "framework/di/injected_mono.h"

namespace engine {
class RigidBody;
}  // namespace engine

namespace Project::Scripts {

class MovableOnMouse;

// Switches the character between animation with IK and a physics ragdoll, and stands it up
// again for its finish animation.
class RagdollController : public Template::Scripts::DI::InjectedMono {
 public:
  void OnSyncStart() override;

  // true: the bones go to physics (animator and IK off, drag handles hidden); false: the bones
  // are kinematic again under animator and IK, and the handles show.
  void SetEnableRagdoll(bool value);
  void EnableRagdoll() { SetEnableRagdoll(true); }
  void DisableRagdoll() { SetEnableRagdoll(false); }
  // Ragdoll off, start pose, IK off, handles hidden, trigger "Dance".
  void SetFinishAnimation();

  Template::Scripts::DI::Get<engine::Animator> _animator{this};
  Template::Scripts::DI::Get<engine::BipedIK> _biped{this};
  engine::Vec3 _initialPosition{0.0f};
  engine::Quat _initialRotation = engine::IdentityQuat();

 private:
  // The animator keys only some bones; the ragdoll moves them all. Every node below the
  // controller is recorded at sync start so the finish pose is the whole start pose.
  struct BonePose {
    engine::Ref<engine::Node> node;
    engine::Ref<engine::Node> parent;
    engine::Vec3 localPosition{0.0f};
    engine::Quat localRotation = engine::IdentityQuat();
  };
  void RecordStartPose();
  void RestoreStartPose();

  // The components of one type below the controller, inactive ones too: searched again only
  // after the scene's structure changed, so switching back and forth walks and allocates nothing.
  template <class T>
  struct Below {
    std::vector<T*> found;
    const engine::Scene* scene = nullptr;
    std::uint64_t version = 0;
    const std::vector<T*>& Of(const engine::SceneObject& root);
  };

  std::vector<BonePose> _startPose;
  Below<MovableOnMouse> _handles;
  Below<engine::RigidBody> _bodies;
};

}  // namespace Project::Scripts
