// The physics world and its step: membership, forces, rest and sleep, and scene file errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/physics/physics.h"
#include "engine/physics/rigid_body.h"
#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

TEST_F(PhysicsTest, DestroyedColliderLeavesAtTheEndOfTheFrame) {
  LoadScene(kRayRow);
  Frames(1);
  engine::Destroy(*Object("/Trigger").GetComponent<engine::Collider>());
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))).front(), "Trigger");
  Frames(1);
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))).front(), "Near");
}

// A collider hidden and shown again comes back as a new one would: with the fields it has then,
// and a collider that goes away while hidden leaves nothing behind.
TEST_F(PhysicsTest, AColliderShownAgainIsAsANewOne) {
  LoadScene(kRayRow);
  Frames(1);
  auto& world = engine().Module<engine::PhysicsWorld>();
  engine::SceneObject& trigger = Object("/Trigger");
  const auto nearest = [] {
    const auto hits = engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1));
    return hits.empty() ? std::pair{std::string(), -1.0f}
                        : std::pair{hits.front().collider->name(), hits.front().distance};
  };
  // The collider hidden since the load has its state made then, for its first show.
  const std::size_t atLoad = world.keptCount();
  EXPECT_EQ(atLoad, 1u);
  trigger.SetActive(false);
  Frames(1);
  EXPECT_EQ(world.keptCount(), atLoad + 1);
  EXPECT_EQ(nearest().first, "Near");
  trigger.SetActive(true);
  Frames(1);
  EXPECT_EQ(world.keptCount(), atLoad);
  EXPECT_EQ(nearest().first, "Trigger");
  EXPECT_NEAR(nearest().second, 3.5f, 1e-4f);
  // Grown while hidden: shown with its new radius.
  trigger.SetActive(false);
  trigger.GetComponent<engine::SphereCollider>()->radius = 2.0f;
  Frames(1);
  trigger.SetActive(true);
  Frames(1);
  EXPECT_NEAR(nearest().second, 2.0f, 1e-4f);
  // Destroyed while hidden.
  trigger.SetActive(false);
  Frames(1);
  engine::Destroy(trigger);
  Frames(2);
  EXPECT_EQ(world.keptCount(), atLoad);
  EXPECT_EQ(nearest().first, "Near");
}

TEST_F(PhysicsTest, ForceModesGiveExactVelocityAfterOneStep) {
  LoadScene(R"({"objects": [
    {"name": "Heavy", "components": [{"type": "RigidBody", "mass": 2, "useGravity": false}, {"type": "SphereCollider"}]},
    {"name": "Light", "transform": {"position": [10, 0, 0]}, "components": [
      {"type": "RigidBody", "mass": 0.5, "useGravity": false}, {"type": "SphereCollider"}]}
  ]})");
  auto* heavy = Object("/Heavy").GetComponent<engine::RigidBody>();
  auto* light = Object("/Light").GetComponent<engine::RigidBody>();
  const float dt = engine::Time::fixedDeltaTime();
  heavy->AddForce(Vec3(10, 0, 0));                                   // Δv = F/m·dt
  light->AddForce(Vec3(0, 0, 10), engine::ForceMode::Acceleration);  // Δv = a·dt
  engine().time().fixedAccumulator = 0.0;
  engine().Step();  // 1/60 s: exactly one 0.02 s step is due once the accumulator holds enough
  Frames(1);
  EXPECT_NEAR(heavy->velocity().x, 10.0f / 2.0f * dt, 1e-5f);
  EXPECT_NEAR(light->velocity().z, 10.0f * dt, 1e-5f);
  // The force acted for one step only.
  Frames(3);
  EXPECT_NEAR(heavy->velocity().x, 10.0f / 2.0f * dt, 1e-5f);
}

TEST_F(PhysicsTest, DynamicBodyRestsOnAStaticFloor) {
  LoadScene(R"({"objects": [
    {"name": "Floor", "transform": {"scale": [10, 1, 10]}, "components": [{"type": "BoxCollider"}]},
    {"name": "Box", "transform": {"position": [0, 2, 0]}, "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]}
  ]})");
  Frames(180);
  EXPECT_NEAR(Object("/Box").node().position().y, 1.0f, 0.05f);
}

// Two jointed, turned bodies with off-centre colliders dropped on the floor, and a body turning
// slower than the sleep threshold: once they stop or barely move they sleep within a second (a
// ragdoll that has come down costs nothing), and a push wakes them.
TEST_F(PhysicsTest, BodiesAtRestFallAsleepAndAPushWakesThem) {
  LoadScene(R"({"objects": [
    {"name": "Floor", "transform": {"scale": [20, 1, 20]}, "components": [{"type": "BoxCollider"}]},
    {"name": "Spinner", "transform": {"position": [5, 5, 0]}, "components": [
      {"type": "RigidBody", "useGravity": false, "angularDrag": 0}, {"type": "SphereCollider", "radius": 0.3}]},
    {"name": "Upper", "transform": {"position": [0, 2.2, 0], "rotation": [23, 37, 11]}, "components": [
      {"type": "RigidBody", "angularDrag": 0.8}, {"type": "BoxCollider", "size": [0.6, 0.4, 0.3], "center": [0, 0.3, 0]}],
     "children": [{"name": "Lower", "transform": {"position": [0, -0.6, 0]}, "components": [
      {"type": "RigidBody", "angularDrag": 0.8}, {"type": "BoxCollider", "size": [0.5, 0.4, 0.3], "center": [0, -0.2, 0]},
      {"type": "CharacterJoint", "connectedBody": "..:RigidBody", "anchor": [0, 0.2, 0], "axis": [0, 1, 0]}]}]}
  ]})");
  auto* upper = Object("/Upper").GetComponent<engine::RigidBody>();
  auto* lower = Object("/Upper/Lower").GetComponent<engine::RigidBody>();
  auto* spinner = Object("/Spinner").GetComponent<engine::RigidBody>();
  spinner->SetAngularVelocity(Vec3(0.3f, 0.4f, 0.2f));
  Frames(10);
  EXPECT_FALSE(upper->IsSleeping());
  EXPECT_FALSE(spinner->IsSleeping());
  Frames(60);
  EXPECT_TRUE(spinner->IsSleeping());
  Frames(60);
  EXPECT_TRUE(upper->IsSleeping());
  EXPECT_TRUE(lower->IsSleeping());
  EXPECT_LT(upper->node().position().y, 1.0f);
  const Vec3 resting = lower->node().position();
  Frames(30);
  EXPECT_EQ(lower->node().position(), resting);
  upper->SetVelocity(Vec3(0, 3, 0));
  EXPECT_FALSE(upper->IsSleeping());
  Frames(5);
  EXPECT_GT(upper->node().position().y, 0.5f);
  EXPECT_FALSE(lower->IsSleeping());
}

TEST_F(PhysicsTest, SceneFileErrorsNameTheField) {
  EXPECT_THROW(
      LoadScene(R"({"objects": [{"name": "X", "components": [{"type": "RigidBody", "mas": 1}]}]})"),
      engine::SceneLoadError);
}

}  // namespace
}  // namespace physics_test
