/*
 * Hands a character's bones back and forth between animation and physics by switching the drag
 * handles, the animator with its IK, and the rigid bodies together. Sync start records the local
 * pose below the controller, then begins in the animated state. The finish goes through the same
 * switch, writes the recorded pose over what physics left, and triggers the closing animation.
 */
#include "gameplay/ragdoll_controller.h"

#include "engine/core/log.h"
#include "engine/physics/rigid_body.h"
#include "gameplay/movable_on_mouse.h"

namespace Project::Scripts {

namespace {

// Depth first, each parent ahead of its own children; the starting node itself is left out.
void CollectBelow(engine::Node& node, std::vector<engine::Node*>& out) {
  for (engine::Node* child : node.children()) {
    out.push_back(child);
    CollectBelow(*child, out);
  }
}

}  // namespace

template <class T>
const std::vector<T*>& RagdollController::Below<T>::Of(const engine::SceneObject& root) {
  const engine::Scene& now = root.scene();
  // The cache is keyed by scene and structure version, not by root, so one Below must be asked
  // about the same root throughout. Callers get a reference to the cached list itself, which a
  // later call may refill.
  if (scene != &now || version != now.structureVersion()) {
    found.clear();
    root.GetComponentsInChildren(found, true);
    scene = &now;
    version = now.structureVersion();
  }
  return found;
}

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
  // By index, read again each time: a callback may change the lists under the loop.
  const auto& bodies = _bodies.Of(sceneObject());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    bodies[i]->SetVelocity(engine::Vec3(0.0f));
    bodies[i]->SetAngularVelocity(engine::Vec3(0.0f));
  }
}

void RagdollController::SetEnableRagdoll(bool value) {
  const auto& handles = _handles.Of(sceneObject());
  for (std::size_t i = 0; i < handles.size(); ++i) handles[i]->sceneObject().SetActive(!value);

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

  const auto& bodies = _bodies.Of(sceneObject());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    bodies[i]->SetUseGravity(value);
    bodies[i]->SetKinematic(!value);
  }
}

void RagdollController::SetFinishAnimation() {
  // Comes first so the bodies are kinematic before the pose is written. It also shows the handles
  // and enables IK, which the next steps undo.
  SetEnableRagdoll(false);

  const auto& handles = _handles.Of(sceneObject());
  for (std::size_t i = 0; i < handles.size(); ++i) handles[i]->sceneObject().SetActive(false);

  if (_biped) _biped->SetEnabled(false);
  if (_animator) {
    _animator->SetEnabled(true);
    _animator->applyRootMotion = false;
  }

  // The animator keys only some bones; the rest would keep the pose physics left them in.
  RestoreStartPose();
  // The controller's own node is not part of the recorded pose, so its world placement is put back
  // separately.
  node().SetPosition(_initialPosition);
  node().SetRotation(_initialRotation);

  if (_animator) _animator->SetTrigger("Dance");
}

}  // namespace Project::Scripts
