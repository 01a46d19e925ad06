#pragma once

#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/member_module.h"
#include "engine/core/node.h"
#include "engine/core/object.h"

namespace engine {

// A full-body biped IK solver reduced to what the character needs: two hand effectors solved as
// two-bone arm chains after animation every frame (time scale 0 included), with an optional
// little bend of the spine toward the targets. `IKPositionWeight` is the master weight: 0 leaves
// the animated pose, 1 puts a hand on a reachable target; an unreachable target gets a straight
// arm pointing at it.
class BipedIK final : public Component {
 public:
  float IKPositionWeight = 1.0f;
  // Each arm: its bones, the target the hand reaches for and the hand effector's weight.
  Ref<Node> leftUpperArm;
  Ref<Node> leftForearm;
  Ref<Node> leftHand;
  Ref<Node> leftHandTarget;
  float leftHandWeight = 1.0f;
  Ref<Node> rightUpperArm;
  Ref<Node> rightForearm;
  Ref<Node> rightHand;
  Ref<Node> rightHandTarget;
  float rightHandWeight = 1.0f;
  Ref<Node> spine;
  float spineBendWeight = 0.0f;

  // Runs the solver once (the IK module calls it after animation each frame).
  void Solve();

 protected:
  void Prepare() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // The pose each bone had before the solver last moved it, and what the solver left there: a
  // bone still holding the solver's rotation was not animated since, so it goes back to its
  // animated pose before the next solve instead of drifting.
  struct Fix {
    Ref<Node> node;
    Quat before = IdentityQuat();
    Quat after = IdentityQuat();
  };
  void Restore();
  void Remember(Node& n);
  void Commit();
  void SolveArm(Node* upper, Node* fore, Node* hand, Node* target, float weight);

  // The spine and two bones of each arm.
  static constexpr std::size_t kMostFixes = 5;
  std::vector<Fix> fixes_;
  bool registered_ = false;
};

// Solves every enabled biped after animators and timelines (order 400), in unscaled time.
class IkModule final : public MemberModule<BipedIK> {
 public:
  explicit IkModule(Engine& engine) {}
  int order() const override { return 400; }
  void Animate(float scaledDelta, float unscaledDelta) override {
    ForEach([](BipedIK& ik) { ik.Solve(); });
  }
};

void RegisterIkTypes();

}  // namespace engine
