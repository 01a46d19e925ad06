#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

class btCollisionShape;
class btCollisionObject;

namespace engine {

class RigidBody;
class PhysicsWorld;

// A collision volume on a scene object. It follows its node's world pose and lossy scale; with a
// rigid body on it or on an ancestor it is part of that body, otherwise it is static. A trigger
// takes part in no collision response, only in trigger-enter messages and ray queries.
class Collider : public Component {
 public:
  ~Collider() override;

  bool isTrigger = false;
  Vec3 center{0.0f};

  // Whether the volume is a trigger; changing it takes effect at the next step or query.
  bool IsTrigger() const { return isTrigger; }
  void SetIsTrigger(bool trigger) {
    isTrigger = trigger;
    FieldsChanged();
  }

  // A static collider rests in the physics world until its node moves: its fields (and its
  // object's layer) are read again then. After writing them on one that stands still, call this
  // so the next step or query reads them. Colliders of rigid bodies, and colliders before the
  // first step after they joined, are read at every step anyway.
  void FieldsChanged();

  // The nearest rigid body on this object or an ancestor, or null.
  RigidBody* attachedRigidbody() const;

  // The point of the volume nearest to `position` (world space); a point inside is returned as is.
  virtual Vec3 ClosestPoint(const Vec3& position) const = 0;

  // Stable while the collider lives; used for pair bookkeeping.
  std::uint64_t id() const { return id_; }

 protected:
  Collider();
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Builds the collision shape for the current fields and the given lossy scale.
  virtual std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const = 0;
  // The fields that shape the volume, so the world sees when a rebuild is due.
  virtual std::array<float, 4> ShapeParams() const = 0;
  // The volume centre in world space.
  Vec3 WorldCenter() const;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  // The world that keeps this collider's Bullet state while it is disabled, for its next enable.
  PhysicsWorld* keptBy_ = nullptr;
  std::uint64_t id_;
};

// A box of `size` around `center`, in the node's local space.
class BoxCollider final : public Collider {
 public:
  Vec3 size{1.0f};
  Vec3 ClosestPoint(const Vec3& position) const override;

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const override;
  std::array<float, 4> ShapeParams() const override;
};

// A sphere; under a non-uniform scale the radius follows the largest axis.
class SphereCollider final : public Collider {
 public:
  float radius = 0.5f;
  Vec3 ClosestPoint(const Vec3& position) const override;

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const override;
  std::array<float, 4> ShapeParams() const override;
};

// A capsule along a local axis (0 = X, 1 = Y, 2 = Z); `height` is the full length including
// the caps (a height below twice the radius gives a sphere).
class CapsuleCollider final : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;
  Vec3 ClosestPoint(const Vec3& position) const override;

  // Radius and half segment length in world units after scaling.
  float WorldRadius() const;
  float WorldHalfSegment() const;

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const override;
  std::array<float, 4> ShapeParams() const override;
};

// Registers the physics components with the type registry; safe to call more than once.
void RegisterPhysicsTypes();

}  // namespace engine
