#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class RigidBody;
class PhysicsWorld;

enum class JointKind { Fixed, Hinge, ConeTwist };

// Ties the rigid body on this object to `connectedBody` (or to the world when it is empty) at
// `anchor`, a point in this object's local space. The joint frame is taken from the bodies' poses
// when both are first simulated; the connected bodies do not collide with each other.
class Joint : public Component {
 public:
  ~Joint() override;

  Ref<RigidBody> connectedBody;
  Vec3 anchor{0.0f};
  // The hinge axis or the cone-twist's twist axis, in local space.
  Vec3 axis{1.0f, 0.0f, 0.0f};

  virtual JointKind kind() const = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
};

class FixedJoint final : public Joint {
 public:
  JointKind kind() const override { return JointKind::Fixed; }
};

// Rotation about `axis` only, limited to [lowerLimit, upperLimit] degrees (no limit when equal).
class HingeJoint final : public Joint {
 public:
  float lowerLimit = -90.0f;
  float upperLimit = 90.0f;
  JointKind kind() const override { return JointKind::Hinge; }
};

// A ball joint for ragdoll limbs: swing within a cone around `axis` and twist about it, degrees.
class CharacterJoint final : public Joint {
 public:
  float swingLimit = 45.0f;
  float twistLimit = 30.0f;
  JointKind kind() const override { return JointKind::ConeTwist; }
};

}  // namespace engine
