#include "engine/physics/colliders.h"

#include <btBulletCollisionCommon.h>

#include <atomic>

#include "engine/core/type_registry.h"
#include "engine/physics/rigid_body.h"

namespace engine {
namespace {
std::uint64_t NextColliderId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}
}  // namespace

Collider::Collider() : id_(NextColliderId()) {}
Collider::~Collider() = default;
void Collider::OnEnable() {}
void Collider::OnDisable() {}
void Collider::OnDestroy() {}
RigidBody* Collider::attachedRigidbody() const {
  return GetComponentInParent<RigidBody>();
}
Vec3 Collider::WorldCenter() const {
  return node().TransformPoint(center);
}

Vec3 BoxCollider::ClosestPoint(const Vec3& position) const {
  return position;
}
std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(const Vec3& scale) const {
  return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
}
Vec3 SphereCollider::ClosestPoint(const Vec3& position) const {
  return position;
}
std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(const Vec3& scale) const {
  return std::make_unique<btSphereShape>(radius);
}
Vec3 CapsuleCollider::ClosestPoint(const Vec3& position) const {
  return position;
}
float CapsuleCollider::WorldRadius() const {
  return radius;
}
float CapsuleCollider::WorldHalfSegment() const {
  return 0.0f;
}
std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(const Vec3& scale) const {
  return std::make_unique<btCapsuleShape>(radius, height);
}

void RegisterPhysicsTypes() {}

}  // namespace engine
