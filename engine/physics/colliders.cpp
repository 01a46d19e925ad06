/*
 * Ties box, sphere and capsule colliders to the active engine's physics world and works out their
 * geometry. Enabling hands a collider to the world; removal and field changes go through world_
 * and keptBy_, which this code reads but does not set. MakeShape turns fields and scale into a
 * Bullet shape, and ShapeParams returns those same fields so the world can tell when the shape is
 * stale. ClosestPoint uses the node's current pose, not the Bullet shape.
 */
#include "engine/physics/colliders.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <atomic>

#include "engine/core/engine.h"
#include "engine/core/type_registry.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"

namespace engine {
namespace {

// The counter is atomic, so colliders made on different threads still get different ids; the first
// is 1.
std::uint64_t NextColliderId() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

float MaxAbs(const Vec3& v) {
  return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

// Closest point to `p` on the segment a-b.
Vec3 OnSegment(const Vec3& a, const Vec3& b, const Vec3& p) {
  const Vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  // A capsule shortened to a sphere passes a == b, and dividing by len2 would then be 0/0.
  if (len2 <= 0.0f) return a;
  const float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

// Points within the radius come back unchanged, which also keeps a zero length out of the
// division. With radius 2 and a point 8 away, the offset is scaled by 0.25.
Vec3 TowardSurface(const Vec3& centre, float radius, const Vec3& p) {
  const Vec3 d = p - centre;
  const float len = glm::length(d);
  if (len <= radius) return p;
  return centre + d * (radius / len);
}

}  // namespace

Collider::Collider() : id_(NextColliderId()) {}

Collider::~Collider() {
  if (world_) world_->Remove(*this);
  // keptBy_ is read after Remove returns, so a value set during that call is seen too.
  if (keptBy_) keptBy_->Drop(*this);
}

void Collider::OnEnable() {
  Engine::Current().Module<PhysicsWorld>().Add(*this);
}
void Collider::OnDisable() {
  // Unlike OnDestroy, this leaves keptBy_ alone, so state kept for the next enable survives.
  if (world_) world_->Remove(*this);
}
void Collider::OnDestroy() {
  if (world_) world_->Remove(*this);
  if (keptBy_) keptBy_->Drop(*this);
}

void Collider::FieldsChanged() {
  if (world_) world_->Touch(*this);
}

RigidBody* Collider::attachedRigidbody() const {
  return GetComponentInParent<RigidBody>();
}

Vec3 Collider::WorldCenter() const {
  return node().TransformPoint(center);
}

Vec3 BoxCollider::ClosestPoint(const Vec3& position) const {
  // In the node's scaled local space the box is axis-aligned, so clamping finds the nearest point.
  const Vec3 local = node().InverseTransformPoint(position) - center;
  // The absolute value keeps the lower clamp bound below the upper: a size of -2 gives the range
  // -1 to 1.
  const Vec3 half = glm::abs(size) * 0.5f;
  return node().TransformPoint(center + glm::clamp(local, -half, half));
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(const Vec3& scale) const {
  // A flat box, with a size of 0 on one axis, still gets a half extent of 1e-4 there.
  const Vec3 half = glm::max(glm::abs(size) * scale * 0.5f, Vec3(1e-4f));
  return std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
}

// The centre is left out because MakeShape does not use it.
std::array<float, 4> BoxCollider::ShapeParams() const {
  return {size.x, size.y, size.z, 0.0f};
}

Vec3 SphereCollider::ClosestPoint(const Vec3& position) const {
  return TowardSurface(WorldCenter(), std::abs(radius) * MaxAbs(node().lossyScale()), position);
}

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(const Vec3& scale) const {
  return std::make_unique<btSphereShape>(std::max(std::abs(radius) * MaxAbs(scale), 1e-4f));
}

std::array<float, 4> SphereCollider::ShapeParams() const {
  return {radius, 0.0f, 0.0f, 0.0f};
}

namespace {
int Axis(int direction) {
  // Out-of-range directions go to the nearest axis (-1 to X, 7 to Z), so the result can index a
  // Vec3.
  return std::clamp(direction, 0, 2);
}

// Radius and half segment of a capsule under a scale: the radius follows the larger of the two
// cross axes, the length the capsule's own axis.
std::pair<float, float> CapsuleDims(float radius, float height, int direction, const Vec3& scale) {
  const Vec3 s = glm::abs(scale);
  const int axis = Axis(direction);
  // With radius 0.5, height 2, direction 1 and scale (1, 2, 3), cross is 3, r is 1.5 and half is 2
  // * 2 * 0.5 - 1.5 = 0.5.
  const float cross = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
  const float r = std::abs(radius) * cross;
  const float half = std::max(std::abs(height) * s[axis] * 0.5f - r, 0.0f);
  return {r, half};
}
}  // namespace

float CapsuleCollider::WorldRadius() const {
  return CapsuleDims(radius, height, direction, node().lossyScale()).first;
}

float CapsuleCollider::WorldHalfSegment() const {
  return CapsuleDims(radius, height, direction, node().lossyScale()).second;
}

Vec3 CapsuleCollider::ClosestPoint(const Vec3& position) const {
  const auto [r, half] = CapsuleDims(radius, height, direction, node().lossyScale());
  Vec3 axis(0.0f);
  axis[Axis(direction)] = 1.0f;
  // Only the rotation is applied, so the axis stays unit length; half already includes the scale.
  const Vec3 worldAxis = node().rotation() * axis;
  const Vec3 c = WorldCenter();
  const Vec3 onAxis = OnSegment(c - worldAxis * half, c + worldAxis * half, position);
  return TowardSurface(onAxis, r, position);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(const Vec3& scale) const {
  auto [r, half] = CapsuleDims(radius, height, direction, scale);
  r = std::max(r, 1e-4f);
  switch (Axis(direction)) {
    case 0:
      // Bullet's capsule height runs between the cap centres, without the caps, hence twice the
      // half segment.
      return std::make_unique<btCapsuleShapeX>(r, 2.0f * half);
    case 2:
      return std::make_unique<btCapsuleShapeZ>(r, 2.0f * half);
    default:
      return std::make_unique<btCapsuleShape>(r, 2.0f * half);
  }
}

std::array<float, 4> CapsuleCollider::ShapeParams() const {
  return {radius, height, static_cast<float>(direction), 0.0f};
}

// These strings are the type and field names that scene files are matched against, so renaming one
// breaks files that use it.
void RegisterPhysicsTypes() {
  auto& r = TypeRegistry::Instance();
  r.RegisterAbstract<Collider>("Collider")
      .Field("isTrigger", &Collider::isTrigger)
      .Field("center", &Collider::center);
  r.Register<BoxCollider>("BoxCollider").Inherit<Collider>().Field("size", &BoxCollider::size);
  r.Register<SphereCollider>("SphereCollider")
      .Inherit<Collider>()
      .Field("radius", &SphereCollider::radius);
  r.Register<CapsuleCollider>("CapsuleCollider")
      .Inherit<Collider>()
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction);
  r.Register<RigidBody>("RigidBody")
      .Field("mass", &RigidBody::mass)
      .Field("drag", &RigidBody::drag)
      .Field("angularDrag", &RigidBody::angularDrag)
      .Field("useGravity", &RigidBody::useGravity)
      .Field("isKinematic", &RigidBody::isKinematic);
  r.RegisterAbstract<Joint>("Joint")
      .Field("connectedBody", &Joint::connectedBody)
      .Field("anchor", &Joint::anchor)
      .Field("axis", &Joint::axis);
  r.Register<FixedJoint>("FixedJoint").Inherit<Joint>();
  r.Register<HingeJoint>("HingeJoint")
      .Inherit<Joint>()
      .Field("lowerLimit", &HingeJoint::lowerLimit)
      .Field("upperLimit", &HingeJoint::upperLimit);
  r.Register<CharacterJoint>("CharacterJoint")
      .Inherit<Joint>()
      .Field("swingLimit", &CharacterJoint::swingLimit)
      .Field("twistLimit", &CharacterJoint::twistLimit);
}

}  // namespace engine
