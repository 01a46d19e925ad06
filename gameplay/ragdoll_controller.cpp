/*
 * Switches a character's skeleton between animator and physics, and brings it back to its starting
 * pose for the finish. Sync start records the root's world pose and the local pose of each node
 * below it, then puts the character under animation. SetFinishAnimation relies on that record, so
 * it has to run after sync start.
 */
#include "gameplay/ragdoll_controller.h"

#include "engine/core/log.h"
#include "engine/physics/rigid_body.h"
#include "gameplay/movable_on_mouse.h"

namespace Project::Scripts {

namespace {

// Collects depth first, each parent ahead of its children. The starting node itself is left out,
// which is why SetFinishAnimation restores the root separately.
void CollectBelow(engine::Node& node, std::vector<engine::Node*>& out) {
  for (engine::Node* child : node.children()) {
    out.push_back(child);
    CollectBelow(*child, out);
  }
}

}  // namespace

void RagdollController::OnSyncStart() {
  _initialPosition = node().position();
  _initialRotation = node().rotation();
  RecordStartPose();
  SetEnableRagdoll(false);
}

void RagdollController::RecordStartPose() {
  std::vector<engine::Node*> nodes;
  CollectBelow(node(), nodes);
  _startPose.clear();
  _startPose.reserve(nodes.size());
  for (engine::Node* n : nodes) {
    _startPose.push_back({engine::Ref<engine::Node>(n), engine::Ref<engine::Node>(n->parent()),
                          n->localPosition(), n->localRotation()});
  }
}

void RagdollController::RestoreStartPose() {
  for (const BonePose& bone : _startPose) {
    // A bone destroyed or moved to another parent since sync start has no start pose here.
    if (!bone.node || bone.node->parent() != bone.parent.Get()) continue;
    bone.node->SetLocalPosition(bone.localPosition);
    bone.node->SetLocalRotation(bone.localRotation);
  }
  std::vector<engine::RigidBody*> bodies;
  sceneObject().GetComponentsInChildren(bodies, true);
  // Clears the motion left over from the fall, so that a later switch to physics does not resume
  // it.
  for (engine::RigidBody* body : bodies) {
    body->SetVelocity(engine::Vec3(0.0f));
    body->SetAngularVelocity(engine::Vec3(0.0f));
  }
}

void RagdollController::SetEnableRagdoll(bool value) {
  std::vector<MovableOnMouse*> handles;
  sceneObject().GetComponentsInChildren(handles, true);
  for (MovableOnMouse* handle : handles) handle->sceneObject().SetActive(!value);

  if (_biped) {
    _biped->SetEnabled(!value);
  } else {
    engine::Log::Error("RagdollController '" + sceneObject().Path() + "': no BipedIK on it");
  }
  if (_animator) {
    _animator->SetEnabled(!value);
  } else {
    engine::Log::Error("RagdollController '" + sceneObject().Path() + "': no Animator on it");
  }

  std::vector<engine::RigidBody*> bodies;
  sceneObject().GetComponentsInChildren(bodies, true);
  for (engine::RigidBody* body : bodies) {
    body->SetUseGravity(value);
    body->SetKinematic(!value);
  }
}

void RagdollController::SetFinishAnimation() {
  // This call also shows the handles and enables IK, which suits play but not the finish. Both are
  // therefore turned off after it; made later, the call would undo that.
  SetEnableRagdoll(false);

  std::vector<MovableOnMouse*> handles;
  sceneObject().GetComponentsInChildren(handles, true);
  for (MovableOnMouse* handle : handles) handle->sceneObject().SetActive(false);

  if (_biped) _biped->SetEnabled(false);
  if (_animator) {
    _animator->SetEnabled(true);
    // Root motion would let the clip move the character away from the position restored below.
    _animator->applyRootMotion = false;
  }

  // The animator keys only some bones; the rest would keep the pose physics left them in.
  RestoreStartPose();
  node().SetPosition(_initialPosition);
  node().SetRotation(_initialRotation);

  // Triggered last, so the clip starts from the restored pose and not from where the ragdoll fell.
  if (_animator) _animator->SetTrigger("Dance");
}

}  // namespace Project::Scripts
