#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class PhysicsWorld;

enum class ForceMode {
  Force,          // continuous force: Δv = F / m · dt
  Acceleration,   // Δv = a · dt, whatever the mass
  Impulse,        // Δv = I / m, once
  VelocityChange  // Δv, once
};

// A body moved by the physics world, made of the colliders on its object and on descendants that
// have no nearer rigid body of their own. Kinematic bodies follow their node instead.
class RigidBody final : public Component {
 public:
  ~RigidBody() override;

  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;

  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  Vec3 angularVelocity() const;
  void SetAngularVelocity(const Vec3& radiansPerSecond);

  // Applied at the next physics step (a continuous force acts for that one step).
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);

  // The body's world position as physics sees it (the node's, synced before each query).
  Vec3 position() const;
  Quat rotation() const;
  // Moves the body now, keeping its velocity.
  void MovePosition(const Vec3& world);
  // Whether physics has put the body to rest: it stopped moving a while ago and nothing has
  // touched, pushed or moved it since. Kinematic bodies and bodies not simulated never sleep.
  bool IsSleeping() const;

  void SetKinematic(bool kinematic) { isKinematic = kinematic; }
  void SetUseGravity(bool gravity) { useGravity = gravity; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  // Set by the world while the body is in it.
  void* impl_ = nullptr;
  // Kept for a body not in the world yet (set before it joins).
  Vec3 pendingVelocity_{0.0f};
  Vec3 pendingAngular_{0.0f};
  Vec3 pendingForce_{0.0f};  // newtons, for the next step
  Vec3 pendingAcceleration_{0.0f};
};

}  // namespace engine
