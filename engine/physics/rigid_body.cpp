#include "engine/physics/rigid_body.h"

namespace engine {

RigidBody::~RigidBody() = default;
Vec3 RigidBody::velocity() const {
  return pendingVelocity_;
}
void RigidBody::SetVelocity(const Vec3& v) {
  pendingVelocity_ = v;
}
Vec3 RigidBody::angularVelocity() const {
  return pendingAngular_;
}
void RigidBody::SetAngularVelocity(const Vec3& w) {
  pendingAngular_ = w;
}
void RigidBody::AddForce(const Vec3& force, ForceMode mode) {}
Vec3 RigidBody::position() const {
  return node().position();
}
Quat RigidBody::rotation() const {
  return node().rotation();
}
void RigidBody::MovePosition(const Vec3& world) {
  node().SetPosition(world);
}
void RigidBody::OnEnable() {}
void RigidBody::OnDisable() {}
void RigidBody::OnDestroy() {}

}  // namespace engine
