/*
 * Joints join the physics world when enabled and leave it when disabled or destroyed.
 */
#include "engine/physics/joints.h"

#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"

namespace engine {

Joint::~Joint() {
  // Remove clears world_, so later teardown calls do nothing.
  if (world_) world_->Remove(*this);
}
void Joint::OnEnable() {
  Engine::Current().Module<PhysicsWorld>().Add(*this);
}
void Joint::OnDisable() {
  if (world_) world_->Remove(*this);
}
void Joint::OnDestroy() {
  if (world_) world_->Remove(*this);
}

}  // namespace engine
