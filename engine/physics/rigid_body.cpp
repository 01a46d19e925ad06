/*
 * Passes velocity, forces and pose between game code and a Bullet body that is reachable only
 * while impl_ is set. Enabling adds the component to the physics world, and disabling, destroying
 * or destructing it removes it through world_. Velocity reads prefer the live body and fall back
 * to the pending fields, while position and rotation come straight from the node.
 */
#include "engine/physics/rigid_body.h"

#include "engine/core/engine.h"
#include "engine/physics/bullet_state.h"
#include "engine/physics/physics_world.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ToBt;

RigidBody::~RigidBody() {
  if (world_) world_->Remove(*this);
}

void RigidBody::OnEnable() {
  Engine::Current().Module<PhysicsWorld>().Add(*this);
}
void RigidBody::OnDisable() {
  if (world_) world_->Remove(*this);
}
void RigidBody::OnDestroy() {
  if (world_) world_->Remove(*this);
}

Vec3 RigidBody::velocity() const {
  if (auto* s = static_cast<physics_detail::BodyState*>(impl_)) {
    return FromBt(s->body->getLinearVelocity());
  }
  return pendingVelocity_;
}

void RigidBody::SetVelocity(const Vec3& v) {
  pendingVelocity_ = v;
  if (auto* s = static_cast<physics_detail::BodyState*>(impl_)) {
    s->body->setLinearVelocity(ToBt(v));
    // Bullet does not wake a sleeping body when its velocity is set, so a resting one would stay
    // put without this.
    world_->Wake(*s);
  }
}

Vec3 RigidBody::angularVelocity() const {
  if (auto* s = static_cast<physics_detail::BodyState*>(impl_)) {
    return FromBt(s->body->getAngularVelocity());
  }
  return pendingAngular_;
}

void RigidBody::SetAngularVelocity(const Vec3& w) {
  pendingAngular_ = w;
  if (auto* s = static_cast<physics_detail::BodyState*>(impl_)) {
    s->body->setAngularVelocity(ToBt(w));
    world_->Wake(*s);
  }
}

void RigidBody::AddForce(const Vec3& force, ForceMode mode) {
  switch (mode) {
    case ForceMode::Force:
      // Calls add up until the pending sum is consumed.
      pendingForce_ += force;
      break;
    case ForceMode::Acceleration:
      pendingAcceleration_ += force;
      break;
    case ForceMode::Impulse:
      // Changes the velocity at once: with mass 2, an impulse of 10 adds 5. The floor keeps a zero
      // mass from dividing by zero.
      SetVelocity(velocity() + force / std::max(mass, 1e-6f));
      break;
    case ForceMode::VelocityChange:
      SetVelocity(velocity() + force);
      break;
  }
}

Vec3 RigidBody::position() const {
  return node().position();
}
Quat RigidBody::rotation() const {
  return node().rotation();
}
void RigidBody::MovePosition(const Vec3& world) {
  node().SetPosition(world);
}
bool RigidBody::IsSleeping() const {
  const auto* s = static_cast<const physics_detail::BodyState*>(impl_);
  return s && s->inWorld && !s->kinematic && s->body->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace engine
