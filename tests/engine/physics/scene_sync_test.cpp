// The scene in Bullet: body settings, joints and node scale as they change.
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "engine/physics/rigid_body.h"
#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

// At 1/60 s a frame, 30 frames are half a second: under gravity of about 9.8 the ball falls some
// 1.2 and reaches a speed near 4.9, well past both bounds below.
TEST_F(PhysicsTest, KinematicBodyHoldsStillUntilSwitchedToDynamic) {
  LoadScene(R"({"objects": [{"name": "Ball", "transform": {"position": [0, 5, 0]}, "components": [
    {"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.1}]}]})");
  Frames(30);
  EXPECT_FLOAT_EQ(Object("/Ball").node().position().y, 5.0f);
  // A plain field write with no FieldsChanged call: the frames that follow have to pick up the
  // switch themselves.
  Object("/Ball").GetComponent<engine::RigidBody>()->isKinematic = false;
  Frames(30);
  EXPECT_LT(Object("/Ball").node().position().y, 4.0f);
  EXPECT_LT(Object("/Ball").GetComponent<engine::RigidBody>()->velocity().y, -3.0f);
}

// Lower's anchor, 0.5 above its centre at y = 2, meets the bottom end of Upper's capsule at y =
// 2.5, so the centres stay 1 apart. Free is the same body without a joint and shows that gravity
// would have pulled Lower down.
TEST_F(PhysicsTest, JointHoldsTwoBodiesTogether) {
  LoadScene(R"({"objects": [
    {"name": "Upper", "transform": {"position": [0, 3, 0]}, "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "CapsuleCollider", "radius": 0.1, "height": 1}]},
    {"name": "Lower", "transform": {"position": [0, 2, 0]}, "components": [
      {"type": "RigidBody"}, {"type": "CapsuleCollider", "radius": 0.1, "height": 1},
      {"type": "CharacterJoint", "connectedBody": "/Upper:RigidBody", "anchor": [0, 0.5, 0], "axis": [0, 1, 0]}]},
    {"name": "Free", "transform": {"position": [3, 2, 0]}, "components": [
      {"type": "RigidBody"}, {"type": "CapsuleCollider", "radius": 0.1, "height": 1}]}
  ]})");
  Frames(120);
  EXPECT_NEAR(Object("/Lower").node().position().y, 2.0f, 0.05f);
  EXPECT_LT(Object("/Free").node().position().y, 0.0f);
  // Without the kinematic holder the pair falls together, still joined.
  Object("/Upper").GetComponent<engine::RigidBody>()->isKinematic = false;
  Frames(30);
  // The distance is measured between the nodes, so it holds wherever the falling pair has got to
  // and however it has turned.
  const Vec3 gap = Object("/Upper").node().position() - Object("/Lower").node().position();
  EXPECT_NEAR(glm::length(gap), 1.0f, 0.05f);
  EXPECT_LT(Object("/Upper").node().position().y, 2.5f);
}

// Node scale multiplies both size and centre offset. The box, 1 wide with its centre at 0.5,
// becomes 2 wide around x = -5 + 1 = -4, so it spans -5 to -3. No frame runs before the queries,
// which must see the scaled shapes straight after the load.
TEST_F(PhysicsTest, CollidersScaleWithTheirNode) {
  LoadScene(R"({"objects": [
    {"name": "Big", "transform": {"position": [0, 0, 10], "scale": [4, 4, 4]},
     "components": [{"type": "SphereCollider", "radius": 0.5}]},
    {"name": "Capsule", "transform": {"position": [5, 0, 0], "scale": [2, 3, 2]},
     "components": [{"type": "CapsuleCollider", "radius": 0.5, "height": 2}]},
    {"name": "Box", "transform": {"position": [-5, 0, 0], "scale": [2, 1, 1]},
     "components": [{"type": "BoxCollider", "size": [1, 1, 1], "center": [0.5, 0, 0]}]}
  ]})");
  auto hits = engine::Physics::RaycastAll(Vec3(0, 0, 0), Vec3(0, 0, 1));
  ASSERT_EQ(hits.size(), 1u);
  // The radius is 0.5 * 4 = 2, so the near side is at z = 8.
  EXPECT_NEAR(hits[0].distance, 8.0f, 1e-3f);
  hits = engine::Physics::RaycastAll(Vec3(5, 10, 0), Vec3(0, -1, 0));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].distance, 7.0f, 1e-3f);  // half height 3 above the centre
  // ClosestPoint follows the same scaled geometry.
  struct Case {
    const char* object;
    Vec3 query;
    Vec3 expected;
  };
  // A point inside or on the surface comes back unchanged, as in the second and last cases; one
  // outside goes to the nearest surface point. The capsule's side is at x = 5 + 0.5 * 2 = 6.
  for (const Case& c :
       {Case{"/Big", Vec3(0, 0, 0), Vec3(0, 0, 8)}, Case{"/Big", Vec3(0, 1, 10), Vec3(0, 1, 10)},
        Case{"/Capsule", Vec3(5, 10, 0), Vec3(5, 3, 0)},
        Case{"/Capsule", Vec3(9, 0, 0), Vec3(6, 0, 0)},
        Case{"/Box", Vec3(-10, 3, 0), Vec3(-5, 0.5f, 0)},
        Case{"/Box", Vec3(-3, 0, 0), Vec3(-3, 0, 0)}}) {
    const Vec3 p = Object(c.object).GetComponent<engine::Collider>()->ClosestPoint(c.query);
    EXPECT_NEAR(glm::distance(p, c.expected), 0.0f, 1e-4f) << c.object;
  }
}

// A standing collider rests in the world untouched while nothing moves it: a move of its node or
// of an ancestor wakes it, and so does a change of its fields made known to the world.
TEST_F(PhysicsTest, StandingCollidersRestUntilMovedOrChanged) {
  LoadScene(R"({"objects": [
    {"name": "Shelf", "transform": {"position": [0, 0, 10]}, "children": [
      {"name": "Ball", "components": [{"type": "SphereCollider", "radius": 0.5}]}]}
  ]})");
  // A miss gives -1, which matches no expected distance, so a lost collider fails the check
  // instead of indexing an empty list.
  const auto distance = [] {
    const auto hits = engine::Physics::RaycastAll(Vec3(0, 0, 0), Vec3(0, 0, 1));
    return hits.empty() ? -1.0f : hits[0].distance;
  };
  Frames(30);
  EXPECT_NEAR(distance(), 9.5f, 1e-4f);
  Object("/Shelf").node().SetPosition(Vec3(0, 0, 6));  // the parent moves, not the collider
  // Asked with no frame in between: the query itself has to notice the parent's move, 6 - 0.5 =
  // 5.5.
  EXPECT_NEAR(distance(), 5.5f, 1e-4f);
  Frames(30);
  auto& sphere = *Object("/Shelf/Ball").GetComponent<engine::SphereCollider>();
  sphere.radius = 2.0f;
  // The radius is a plain field, so the resting collider's change is announced by this call; the
  // near side is then at 6 - 2 = 4.
  sphere.FieldsChanged();
  EXPECT_NEAR(distance(), 4.0f, 1e-4f);
  Frames(5);
  sphere.SetIsTrigger(true);  // the setter tells the world itself
  // Halving the parent's scale halves the radius to 1 and leaves the ball's centre at z = 6, as it
  // sits at the parent's origin: 6 - 1 = 5.
  Object("/Shelf").node().SetLocalScale(Vec3(0.5f));
  EXPECT_NEAR(distance(), 5.0f, 1e-4f);
  Frames(5);
  // The same distance after more frames shows that the steps keep the new shape.
  EXPECT_NEAR(distance(), 5.0f, 1e-4f);
}

}  // namespace
}  // namespace physics_test
