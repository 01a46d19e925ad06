// Trigger entry: which pairs enter, once, and who is told.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

// A kinematic trigger ball that code moves into a static box and back out again.
constexpr const char* kBallAndWall = R"({"objects": [
  {"name": "Ball", "transform": {"position": [-3, 0, 0]}, "components": [
    {"type": "RigidBody", "isKinematic": true, "useGravity": false},
    {"type": "SphereCollider", "radius": 0.5, "isTrigger": true},
    {"type": "TriggerProbe"}]},
  {"name": "Wall", "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "TriggerProbe"}]}
]})";

TEST_F(PhysicsTest, TriggerEnterOncePerPairUntilItSeparates) {
  LoadScene(kBallAndWall);
  auto& ball = Object("/Ball").node();
  Frames(2);
  EXPECT_TRUE(Probe("/Ball").entered.empty());
  ball.SetPosition(Vec3(0.2f, 0, 0));
  Frames(1);
  EXPECT_EQ(Probe("/Ball").entered, std::vector<std::string>{"Wall"});
  EXPECT_EQ(Probe("/Wall").entered, std::vector<std::string>{"Ball"});
  Frames(10);  // still overlapping: no repeat
  EXPECT_EQ(Probe("/Ball").entered.size(), 1u);
  // The parting needs frames of its own: without them the ball would go from one overlapping spot
  // to another, and no second entry would be due.
  ball.SetPosition(Vec3(5, 0, 0));
  Frames(2);
  ball.SetPosition(Vec3(0, 0.3f, 0));
  Frames(2);
  EXPECT_EQ(Probe("/Ball").entered.size(), 2u);
  EXPECT_EQ(Probe("/Wall").entered.size(), 2u);
}

// A trigger standing still keeps its pair with a body resting in it, without telling it again,
// while another body comes, stays, goes and comes back.
TEST_F(PhysicsTest, StillTriggerKeepsItsPairsWhileAnotherBodyComesAndGoes) {
  // Zone has no RigidBody; its pairs count because Resting and Visitor each have one. Resting's
  // box reaches from 0.75 to 1.25 on X, well within the radius of 2, and is not moved.
  LoadScene(R"({"objects": [
    {"name": "Zone", "components": [{"type": "SphereCollider", "radius": 2, "isTrigger": true},
      {"type": "TriggerProbe"}]},
    {"name": "Resting", "transform": {"position": [1, 0, 0]}, "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]},
    {"name": "Visitor", "transform": {"position": [10, 0, 0]}, "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.5}]}
  ]})");
  auto& visitor = Object("/Visitor").node();
  Frames(5);
  EXPECT_EQ(Probe("/Zone").entered, std::vector<std::string>{"Resting"});
  visitor.SetPosition(Vec3(-1, 0, 0));
  Frames(5);
  visitor.SetPosition(Vec3(-1.2f, 0, 0));  // moving inside: no new entry
  Frames(5);
  visitor.SetPosition(Vec3(10, 0, 0));
  Frames(5);
  // Back in at another side, one unit below the zone's centre: a fresh entry, since the visitor
  // had been out at 10.
  visitor.SetPosition(Vec3(0, -1, 0));
  Frames(5);
  // The order counts as well as the number: Resting once at the start, then Visitor once for each
  // of its two arrivals.
  EXPECT_EQ(Probe("/Zone").entered, (std::vector<std::string>{"Resting", "Visitor", "Visitor"}));
}

// A trigger standing alone is met where it stands now: moved by code onto a body, made in play
// over one, or passed through by a body in one step after it moved.
TEST_F(PhysicsTest, StandingTriggerMovedOrMadeInPlayMeetsBodiesWhereItIsNow) {
  LoadScene(R"({"objects": [
    {"name": "Zone", "components": [{"type": "SphereCollider", "radius": 1, "isTrigger": true},
      {"type": "TriggerProbe"}]},
    {"name": "Body", "transform": {"position": [10, 0, 0]}, "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]}
  ]})");
  auto& zone = Object("/Zone").node();
  auto& body = Object("/Body").node();
  Frames(3);
  EXPECT_TRUE(Probe("/Zone").entered.empty());
  zone.SetPosition(Vec3(10, 0, 0));  // onto the body
  Frames(2);
  EXPECT_EQ(Probe("/Zone").entered, std::vector<std::string>{"Body"});
  // Leaves the body behind at X 10, which ends that pair, so their next meeting is a new entry.
  zone.SetPosition(Vec3(0, 20, 0));
  Frames(2);
  body.SetPosition(Vec3(0.5f, 20, 0));  // into it where it went
  Frames(2);
  EXPECT_EQ(Probe("/Zone").entered, (std::vector<std::string>{"Body", "Body"}));
  body.SetPosition(Vec3(-5, 20, 0));
  Frames(2);
  // Neither end of this move touches the zone: the box spans -5.25 to -4.75 before it and 4.75 to
  // 5.25 after it, while the sphere spans -1 to 1. Only the path between can give the third entry.
  body.SetPosition(Vec3(5, 20, 0));  // through it within one step
  Frames(1);
  EXPECT_EQ(Probe("/Zone").entered, (std::vector<std::string>{"Body", "Body", "Body"}));
  // The body already stands at (5, 20, 0) and stays there, so the entry has to come from the new
  // trigger appearing over it.
  engine::SceneObject& made = scene().CreateObject("Made");
  made.node().SetPosition(Vec3(5, 20, 0));
  made.AddComponent<engine::SphereCollider>()->SetIsTrigger(true);
  made.AddComponent<TriggerProbe>();
  Frames(2);
  EXPECT_EQ(Probe("/Made").entered, std::vector<std::string>{"Body"});
}

// The ball is put at the wall's centre while the time scale is 0, and five frames pass without an
// entry. The overlap is not lost: the first frame after time runs again reports it, once, though
// the ball has not moved since.
TEST_F(PhysicsTest, NoStepsAndNoTriggersWhileTimeIsFrozen) {
  LoadScene(kBallAndWall);
  Frames(1);
  engine::Time::SetTimeScale(0.0f);
  Object("/Ball").node().SetPosition(Vec3(0, 0, 0));
  Frames(5);
  EXPECT_TRUE(Probe("/Ball").entered.empty());
  engine::Time::SetTimeScale(1.0f);
  Frames(1);
  EXPECT_EQ(Probe("/Ball").entered.size(), 1u);
}

// One row of the pair rule. The component strings are JSON fragments without enclosing brackets,
// so that they can be spliced into an array and followed by a probe.
struct PairCase {
  const char* name;
  const char* moverComponents;  // on "Mover", which starts overlapping "Fixed"
  const char* fixedComponents;
  // Entries wanted on each side: both probes are held to the same number.
  int expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name in place of
// its raw bytes.
void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.name;
}

class TriggerPairRule : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {};

// Mover stands at the origin and Fixed 0.5 beside it, overlapping from the first frame, so the
// components alone decide whether they enter.
TEST_P(TriggerPairRule, NeedsATriggerAndARigidBody) {
  const PairCase& c = GetParam();
  LoadScene(
      std::string(R"({"objects": [{"name": "Mover", "components": [)") + c.moverComponents +
      R"(, {"type": "TriggerProbe"}]}, {"name": "Fixed", "transform": {"position": [0.5, 0, 0]},
            "components": [)" +
      c.fixedComponents + R"(, {"type": "TriggerProbe"}]}]})");
  Frames(3);
  EXPECT_EQ(static_cast<int>(Probe("/Mover").entered.size()), c.expected);
  EXPECT_EQ(static_cast<int>(Probe("/Fixed").entered.size()), c.expected);
}

// A pair enters when at least one side is a trigger and at least one has a RigidBody, kinematic or
// dynamic; the two may sit on different objects. The first case lacks the body and the last lacks
// the trigger, so both want 0. The names end up in the test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerPairRule,
    ::testing::Values(
        PairCase{"StaticTriggerStaticBox", R"({"type": "SphereCollider", "isTrigger": true})",
                 R"({"type": "BoxCollider"})", 0},
        PairCase{
            "KinematicTriggerStaticBox",
            R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "isTrigger": true})",
            R"({"type": "BoxCollider"})", 1},
        PairCase{"DynamicBodyStaticTrigger",
                 R"({"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider"})",
                 R"({"type": "BoxCollider", "isTrigger": true})", 1},
        PairCase{
            "KinematicBodyStaticTrigger",
            R"({"type": "RigidBody", "isKinematic": true}, {"type": "CapsuleCollider", "radius": 0.3})",
            R"({"type": "BoxCollider", "isTrigger": true})", 1},
        PairCase{"TwoSolidBodies",
                 R"({"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider"})",
                 R"({"type": "BoxCollider"})", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The hand sits 1 from the body, so it starts at world X -3, and moving the body to -1 brings it
// to 0, the middle of the goal. The body has no collider of its own and is told through its
// child's, while the goal is told once, by the name of the object holding the collider.
TEST_F(PhysicsTest, ChildColliderAlsoTellsTheRigidBodyObject) {
  LoadScene(R"({"objects": [
    {"name": "Body", "transform": {"position": [-4, 0, 0]}, "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "TriggerProbe"}],
     "children": [{"name": "Hand", "transform": {"position": [1, 0, 0]},
                   "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "TriggerProbe"}]}]},
    {"name": "Goal", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "TriggerProbe"}]}
  ]})");
  Frames(1);
  Object("/Body").node().SetPosition(Vec3(-1, 0, 0));
  Frames(1);
  EXPECT_EQ(Probe("/Body/Hand").entered, std::vector<std::string>{"Goal"});
  EXPECT_EQ(Probe("/Body").entered, std::vector<std::string>{"Goal"});
  EXPECT_EQ(Probe("/Goal").entered, std::vector<std::string>{"Hand"});
}

// The trigger's box spans both hands of the body, but only one hand touches its sphere.
TEST_F(PhysicsTest, TriggerBesideABodyMeetsOnlyTheChildColliderItTouches) {
  LoadScene(R"({"objects": [
    {"name": "Body", "transform": {"position": [-6, 0, 0]}, "components": [
      {"type": "RigidBody", "isKinematic": true}],
     "children": [
       {"name": "Left", "transform": {"position": [-1, 0, 0]},
        "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "TriggerProbe"}]},
       {"name": "Right", "transform": {"position": [1, 0, 0]},
        "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "TriggerProbe"}]}]},
    {"name": "Zone", "transform": {"position": [0.5, 0, 0]}, "components": [
      {"type": "SphereCollider", "radius": 0.4, "isTrigger": true}, {"type": "TriggerProbe"}]}
  ]})");
  Frames(1);
  // Right ends at X 1, which is 0.5 from the zone's centre and within the summed radii of 0.4 +
  // 0.2 = 0.6. Left ends at -1, 1.5 away, and coming from -7 it does not touch the zone on the way
  // either.
  Object("/Body").node().SetPosition(Vec3(0, 0, 0));
  Frames(1);
  EXPECT_EQ(Probe("/Zone").entered, std::vector<std::string>{"Right"});
  EXPECT_EQ(Probe("/Body/Right").entered, std::vector<std::string>{"Zone"});
  EXPECT_TRUE(Probe("/Body/Left").entered.empty());
}

// All three objects stand at the origin, so the layers alone decide which pairs meet. The rule is
// set before the scene loads, so it holds from the first step, and it has no direction: set as (8,
// 9), it reads back as (9, 8).
TEST_F(PhysicsTest, LayerMatrixKeepsIgnoredLayersApart) {
  engine::Physics::IgnoreLayerCollision(8, 9);
  EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(9, 8));
  LoadScene(R"({"objects": [
    {"name": "A", "layer": 8, "components": [{"type": "RigidBody", "isKinematic": true},
      {"type": "SphereCollider", "isTrigger": true}, {"type": "TriggerProbe"}]},
    {"name": "B", "layer": 9, "components": [{"type": "BoxCollider"}, {"type": "TriggerProbe"}]},
    {"name": "C", "layer": 10, "components": [{"type": "BoxCollider"}, {"type": "TriggerProbe"}]}
  ]})");
  Frames(2);
  EXPECT_EQ(Probe("/A").entered, std::vector<std::string>{"C"});
  engine::Physics::IgnoreLayerCollision(8, 9, false);
  EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(8, 9));
  // Nothing moves, yet a change of the matrix counts at the next step: B is met now, and C,
  // kept apart for a step, is met again.
  Frames(2);
  EXPECT_EQ(Probe("/A").entered, (std::vector<std::string>{"C", "B"}));
  // Ignoring the layers ends a pair that has already met, so allowing them again makes it enter
  // afresh, as if the two had parted.
  engine::Physics::IgnoreLayerCollision(8, 10);
  Frames(2);
  engine::Physics::IgnoreLayerCollision(8, 10, false);
  Frames(2);
  EXPECT_EQ(Probe("/A").entered, (std::vector<std::string>{"C", "B", "C"}));
}

}  // namespace
}  // namespace physics_test
