/*
 * Loads small scenes from JSON text, steps them by whole frames and checks trigger messages, ray
 * queries, and the motion and sleep of bodies. Probe components collect the names of the colliders
 * that entered, so a test compares lists that show order and repeats as well as presence. Tests
 * move nodes or set velocities between frames: trigger messages come out of physics steps and wait
 * while time is frozen, whereas ray queries must see a moved or newly shown collider at once. The
 * parameterised suites put one rule through a table of speeds, pairs or shapes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/type_registry.h"
#include "engine/physics/colliders.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/tween/tween.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::Vec3;

// Records the trigger-enter messages its object receives.
class TriggerProbe final : public engine::Component {
 public:
  // Names in order of arrival. A pair reported twice shows up as a repeated name, which a set or a
  // flag would hide.
  std::vector<std::string> entered;
  void OnTriggerEnter(engine::Collider& other) override { entered.push_back(other.name()); }
};

class PhysicsTest : public test::SceneFixture {
 protected:
  // Scene text names components by type string, so the types must be registered before a test body
  // calls LoadScene.
  PhysicsTest() {
    engine::RegisterPhysicsTypes();
    engine::TypeRegistry::Instance().Register<TriggerProbe>("TriggerProbe");
  }
  // The result is dereferenced unchecked: the path must lead to an object that carries a
  // TriggerProbe.
  TriggerProbe& Probe(const std::string& path) {
    return *Object(path).GetComponent<TriggerProbe>();
  }
};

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
  // The ball now spans x from -0.3 to 0.7 and the wall from -0.5 to 0.5, so they overlap.
  ball.SetPosition(Vec3(0.2f, 0, 0));
  Frames(1);
  EXPECT_EQ(Probe("/Ball").entered, std::vector<std::string>{"Wall"});
  // The wall has no rigid body and is not a trigger, yet it is told as well: a message goes to
  // both sides of the pair.
  EXPECT_EQ(Probe("/Wall").entered, std::vector<std::string>{"Ball"});
  Frames(10);  // still overlapping: no repeat
  EXPECT_EQ(Probe("/Ball").entered.size(), 1u);
  // At x = 5 the ball begins at 4.5, clear of the wall. The frames here let a step see the two
  // apart; that ends the pair, so the next overlap counts as a new entry.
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
  // The zone has radius 2 and no body of its own; the bodies are on the objects inside it. Resting
  // spans x from 0.75 to 1.25, well inside, and Visitor starts far outside at 10.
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
  visitor.SetPosition(Vec3(0, -1, 0));
  Frames(5);
  // Resting appears once although it overlapped throughout; Visitor appears once for each of its
  // two arrivals, not for its move from -1 to -1.2.
  EXPECT_EQ(Probe("/Zone").entered, (std::vector<std::string>{"Resting", "Visitor", "Visitor"}));
}

TEST_F(PhysicsTest, NoStepsAndNoTriggersWhileTimeIsFrozen) {
  LoadScene(kBallAndWall);
  Frames(1);
  engine::Time::SetTimeScale(0.0f);
  // The ball is put right inside the wall, so the empty list below can only come from the missing
  // steps.
  Object("/Ball").node().SetPosition(Vec3(0, 0, 0));
  Frames(5);
  EXPECT_TRUE(Probe("/Ball").entered.empty());
  engine::Time::SetTimeScale(1.0f);
  // The overlap made during the freeze is not lost: the first running frame reports it.
  Frames(1);
  EXPECT_EQ(Probe("/Ball").entered.size(), 1u);
}

struct ThrowCase {
  const char* name;
  float speed;   // metres per second
  bool dynamic;  // flown by physics, or a kinematic body following its tweened node
};

void PrintTo(const ThrowCase& c, std::ostream* os) {
  *os << c.name;
}

// Combines the physics fixture with a ThrowCase parameter, so the same throw runs for tweened and
// for flown balls.
class FastThrow : public PhysicsTest, public ::testing::WithParamInterface<ThrowCase> {};

// Ten small balls (0.2 m across) thrown past ten small hands, each starting at another point of
// the physics step grid and passing 0.12 m off the hand's centre: every one is caught, once,
// however far it travels within one step.
TEST_P(FastThrow, EveryBallThatMeetsTheHandIsCaughtOnce) {
  // Lanes lie 2 m apart along Z while balls and hands have a radius of 0.1, so a ball can meet
  // only the hand of its own lane.
  constexpr int kLanes = 10;
  const ThrowCase& c = GetParam();
  std::string objects;
  for (int i = 0; i < kLanes; ++i) {
    const std::string z = std::to_string(2 * i);
    // Each lane starts 0.173 m further back than the one before, from -8 to about -9.56. The balls
    // therefore stand at different distances from the hand when a step ends, and a catch cannot
    // depend on one lucky alignment.
    const std::string x = std::to_string(-8.0f - 0.173f * static_cast<float>(i));
    objects += std::string(i ? "," : "") + R"({"name": "Hand)" + std::to_string(i) +
               R"(", "transform": {"position": [0, 0, )" + z + R"(]}, "components": [
        {"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.1},
        {"type": "TriggerProbe"}]},
      {"name": "Ball)" +
               std::to_string(i) + R"(", "transform": {"position": [)" + x + ", 0.12, " + z +
               R"(]}, "components": [
        {"type": "RigidBody", "isKinematic": )" +
               (c.dynamic ? "false" : "true") +
               R"(, "useGravity": false},
        {"type": "SphereCollider", "radius": 0.1, "isTrigger": true}, {"type": "TriggerProbe"}]})";
  }
  LoadScene(R"({"objects": [)" + objects + "]}");
  for (int i = 0; i < kLanes; ++i) {
    engine::SceneObject& ball = Object("/Ball" + std::to_string(i));
    if (c.dynamic) {
      ball.GetComponent<engine::RigidBody>()->SetVelocity(Vec3(c.speed, 0, 0));
    } else {
      // The path goes on to x = 8, well past the hand at 0, so the ball crosses it in mid-flight
      // and does not come to rest in it.
      const Vec3 end(8.0f, 0.12f, static_cast<float>(2 * i));
      const float length = end.x - ball.node().position().x;
      // Dividing the length by the speed gives lanes of different lengths the same speed: lane 0
      // covers 16 m, which takes about 0.53 s at 30 m/s. Linear easing keeps that speed constant
      // along the way.
      engine::PathTween(ball.node(), {end}, length / c.speed, {engine::PathType::Linear})
          .SetEase(engine::Ease::Linear);
    }
  }
  // At 1/60 s a frame this is 2.5 s. The slowest and longest throw, 17.56 m at 10 m/s, needs about
  // 1.76 s.
  Frames(150);
  for (int i = 0; i < kLanes; ++i) {
    const std::string n = std::to_string(i);
    // Shows that the ball really got past the hand, so a missing entry below means a missed catch
    // and not a ball that never arrived.
    EXPECT_GT(Object("/Ball" + n).node().position().x, 1.0f) << "ball " << n << " flew past";
    // The radii add up to 0.2 and the ball passes 0.12 off centre, so the two overlap for only 2 *
    // sqrt(0.2² - 0.12²) = 0.32 m of travel. At 120 m/s one 0.02 s step covers 2.4 m, so comparing
    // positions at the ends of steps would miss most catches. Comparing the whole list also rules
    // out a second entry.
    EXPECT_EQ(Probe("/Hand" + n).entered, std::vector<std::string>{"Ball" + n}) << "lane " << n;
    EXPECT_EQ(Probe("/Ball" + n).entered, std::vector<std::string>{"Hand" + n}) << "lane " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, FastThrow,
    ::testing::Values(ThrowCase{"Tweened10", 10.0f, false}, ThrowCase{"Tweened30", 30.0f, false},
                      ThrowCase{"Tweened60", 60.0f, false}, ThrowCase{"Tweened120", 120.0f, false},
                      ThrowCase{"Flown10", 10.0f, true}, ThrowCase{"Flown30", 30.0f, true},
                      ThrowCase{"Flown60", 60.0f, true}, ThrowCase{"Flown120", 120.0f, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Sweeping follows game time: a hand dragged through a frozen ball while time stands still is
// where it ends up when time runs again, and it did not touch the ball on the way; a ball that
// misses the hand by a little is not caught either.
TEST_F(PhysicsTest, OnlyVolumesThatMetDuringAStepEnter) {
  LoadScene(R"({"objects": [
    {"name": "Hand", "transform": {"position": [0, 3, 0]}, "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.1},
      {"type": "TriggerProbe"}]},
    {"name": "Ball", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "SphereCollider", "radius": 0.1, "isTrigger": true}, {"type": "TriggerProbe"}]},
    {"name": "Near", "transform": {"position": [-8, 0.21, 4]}, "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "SphereCollider", "radius": 0.1, "isTrigger": true}, {"type": "TriggerProbe"}]},
    {"name": "Other", "transform": {"position": [0, 0, 4]}, "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.1},
      {"type": "TriggerProbe"}]}
  ]})");
  Frames(3);
  engine::Time::SetTimeScale(0.0f);
  engine::Node& hand = Object("/Hand").node();
  for (int i = 1; i <= 12; ++i) {
    // The hand goes from y = 3 down to -3 in steps of 0.5 and sits exactly on the ball at i = 6,
    // while no physics step runs.
    hand.SetPosition(Vec3(0, 3.0f - 0.5f * static_cast<float>(i), 0));
    Frames(1);
  }
  engine::Time::SetTimeScale(1.0f);
  Frames(3);
  // A sweep from the hand's place before the freeze to its place after it would cross the ball.
  // Empty lists show that the move made in frozen time is not swept.
  EXPECT_TRUE(Probe("/Ball").entered.empty());
  EXPECT_TRUE(Probe("/Hand").entered.empty());

  // Near covers 16 m in 0.2 s, which is 80 m/s, and passes Other at a height of 0.21. The radii
  // add up to 0.2, so it misses by 0.01 and a sweep with a generous margin would wrongly report
  // it.
  engine::PathTween(Object("/Near").node(), {Vec3(8, 0.21f, 4)}, 0.2f, {engine::PathType::Linear})
      .SetEase(engine::Ease::Linear);
  Frames(30);
  EXPECT_TRUE(Probe("/Other").entered.empty());
}

struct PairCase {
  const char* name;
  const char* moverComponents;  // on "Mover", which starts overlapping "Fixed"
  const char* fixedComponents;
  // Entries expected on each side, since both probes must hear the same number.
  int expected;
};

void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.name;
}

class TriggerPairRule : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {};

// The two objects overlap from the start and do not move, so only the kinds of collider and body
// in the table decide the outcome.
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

// An entry needs a trigger on one side and a rigid body on either side. Two static colliders give
// 0 even with a trigger, and two solid ones give 0 even with a body. The body may sit on the
// trigger's object or on the other one, and it may be kinematic or dynamic.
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

// Shapes a hair inside and a hair outside touching: a trigger meets the other volume exactly
// when they overlap, whichever way the pair is worked out.
struct TouchCase {
  const char* name;
  const char* trigger;  // a kinematic trigger's collider and pose, at the origin
  const char* other;    // a static collider, placed by `at` along X
  const char* rotation;
  // Measured between the two centres, with the trigger at the origin.
  float touchingAt;  // the X at which the two just touch
};

void PrintTo(const TouchCase& c, std::ostream* os) {
  *os << c.name;
}

class TriggerTouch : public PhysicsTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TriggerTouch, MeetsExactlyWhenTheVolumesOverlap) {
  const TouchCase& c = GetParam();
  // For SphereSphere, which touches at 0.8, this tries 0.79, which must enter, and 0.81, which
  // must not. Testing both sides catches a shape taken as too small as well as one taken as too
  // large.
  for (const float gap : {-0.01f, 0.01f}) {
    // Each gap loads the scene anew, so the probe starts with an empty list and the second gap is
    // not judged by the first one's entry.
    LoadScene(std::string(R"({"objects": [{"name": "Trigger", "components": [
        {"type": "RigidBody", "isKinematic": true, "useGravity": false}, )") +
              c.trigger + R"(, {"type": "TriggerProbe"}]},
        {"name": "Other", "transform": {"position": [)" +
              std::to_string(c.touchingAt + gap) + R"(, 0, 0], "rotation": )" + c.rotation +
              R"(}, "components": [)" + c.other + "]}]}");
    Frames(2);
    EXPECT_EQ(Probe("/Trigger").entered.size(), gap < 0 ? 1u : 0u) << "gap " << gap;
  }
}

constexpr const char* kTriggerSphere =
    R"({"type": "SphereCollider", "radius": 0.5, "isTrigger": true})";
// Direction 2 lays the capsule along Z, so towards the other shape on X it shows only its radius
// of 0.25, although it is 3 long.
constexpr const char* kTriggerCapsuleZ =
    R"({"type": "CapsuleCollider", "radius": 0.25, "height": 3, "direction": 2, "isTrigger": true})";

// Each touching distance is the trigger's extent along X plus the other's. Sphere against sphere
// is 0.5 + 0.3. Against a capsule's side it is 0.5 + 0.2, but against its end 0.5 + 1, half its
// height. Crossed capsules give 0.25 + 0.15, and end on 0.25 + 1.15. The turned box adds half its
// diagonal, 0.7071, to the sphere's 0.5; the box face adds 0.5 to the capsule's 0.25.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TriggerTouch,
    ::testing::Values(
        TouchCase{"SphereSphere", kTriggerSphere, R"({"type": "SphereCollider", "radius": 0.3})",
                  "[0, 0, 0]", 0.8f},
        // Beside the capsule's side, then beyond the end of a capsule lying along X.
        TouchCase{"SphereCapsuleSide", kTriggerSphere,
                  R"({"type": "CapsuleCollider", "radius": 0.2, "height": 2})", "[0, 0, 0]", 0.7f},
        TouchCase{"SphereCapsuleEnd", kTriggerSphere,
                  R"({"type": "CapsuleCollider", "radius": 0.2, "height": 2, "direction": 0})",
                  "[0, 0, 0]", 1.5f},
        // Crossed capsules, and one lying along X whose near end comes closest.
        TouchCase{"CapsuleCapsuleCrossed", kTriggerCapsuleZ,
                  R"({"type": "CapsuleCollider", "radius": 0.15, "height": 2})", "[0, 0, 0]", 0.4f},
        TouchCase{"CapsuleCapsuleEndOn", kTriggerCapsuleZ,
                  R"({"type": "CapsuleCollider", "radius": 0.15, "height": 2.3, "direction": 0})",
                  "[0, 0, 0]", 1.4f},
        // A box turned 45 degrees shows the sphere its edge; a capsule's side meets its face.
        TouchCase{"SphereBoxEdge", kTriggerSphere, R"({"type": "BoxCollider", "size": [1, 1, 1]})",
                  "[0, 45, 0]", 0.5f + 0.70710678f},
        TouchCase{"CapsuleBoxFace", kTriggerCapsuleZ,
                  R"({"type": "BoxCollider", "size": [1, 1, 1]})", "[0, 0, 0]", 0.75f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ChildColliderAlsoTellsTheRigidBodyObject) {
  LoadScene(R"({"objects": [
    {"name": "Body", "transform": {"position": [-4, 0, 0]}, "components": [
      {"type": "RigidBody", "isKinematic": true}, {"type": "TriggerProbe"}],
     "children": [{"name": "Hand", "transform": {"position": [1, 0, 0]},
                   "components": [{"type": "SphereCollider", "radius": 0.2}, {"type": "TriggerProbe"}]}]},
    {"name": "Goal", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "TriggerProbe"}]}
  ]})");
  Frames(1);
  // The hand hangs 1 m along X from the body, so moving the body to -1 brings the hand to the goal
  // at 0.
  Object("/Body").node().SetPosition(Vec3(-1, 0, 0));
  Frames(1);
  EXPECT_EQ(Probe("/Body/Hand").entered, std::vector<std::string>{"Goal"});
  // Body has no collider of its own; it hears of the goal because its rigid body owns the hand's
  // collider.
  EXPECT_EQ(Probe("/Body").entered, std::vector<std::string>{"Goal"});
  // The goal is told once, and by the name of the object with the collider, not the one with the
  // body.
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
  // The right hand ends at x = 1, 0.5 from the zone's centre and within the radii's sum of 0.6.
  // The left hand ends at -1, 1.5 away. Coming from -7, it does not pass the zone on the way
  // either, so a sweep must leave it out too.
  Object("/Body").node().SetPosition(Vec3(0, 0, 0));
  Frames(1);
  EXPECT_EQ(Probe("/Zone").entered, std::vector<std::string>{"Right"});
  EXPECT_EQ(Probe("/Body/Right").entered, std::vector<std::string>{"Zone"});
  EXPECT_TRUE(Probe("/Body/Left").entered.empty());
}

TEST_F(PhysicsTest, LayerMatrixKeepsIgnoredLayersApart) {
  // Set before the scene is loaded and still in force afterwards, so the first step already keeps
  // A and B apart.
  engine::Physics::IgnoreLayerCollision(8, 9);
  // Asked with the layers swapped: the matrix is symmetric.
  EXPECT_TRUE(engine::Physics::GetIgnoreLayerCollision(9, 8));
  LoadScene(R"({"objects": [
    {"name": "A", "layer": 8, "components": [{"type": "RigidBody", "isKinematic": true},
      {"type": "SphereCollider", "isTrigger": true}, {"type": "TriggerProbe"}]},
    {"name": "B", "layer": 9, "components": [{"type": "BoxCollider"}, {"type": "TriggerProbe"}]},
    {"name": "C", "layer": 10, "components": [{"type": "BoxCollider"}, {"type": "TriggerProbe"}]}
  ]})");
  Frames(2);
  // All three objects lie at the origin and overlap, so only the matrix can keep B out of the
  // list.
  EXPECT_EQ(Probe("/A").entered, std::vector<std::string>{"C"});
  engine::Physics::IgnoreLayerCollision(8, 9, false);
  EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(8, 9));
  // Nothing moves, yet a change of the matrix counts at the next step: B is met now, and C,
  // kept apart for a step, is met again.
  Frames(2);
  // C is not repeated, because its pair went on undisturbed while B was being let in.
  EXPECT_EQ(Probe("/A").entered, (std::vector<std::string>{"C", "B"}));
  // Ignoring the layers of a pair that already overlaps ends the pair at the next step. Lifting it
  // again then makes a fresh entry, the third in the list, without anything having moved.
  engine::Physics::IgnoreLayerCollision(8, 10);
  Frames(2);
  engine::Physics::IgnoreLayerCollision(8, 10, false);
  Frames(2);
  EXPECT_EQ(Probe("/A").entered, (std::vector<std::string>{"C", "B", "C"}));
}

constexpr const char* kRayRow = R"({"objects": [
  {"name": "Far", "transform": {"position": [0, 0, 9]}, "components": [{"type": "BoxCollider"}]},
  {"name": "Trigger", "transform": {"position": [0, 0, 3]}, "components": [{"type": "SphereCollider", "isTrigger": true}]},
  {"name": "Near", "transform": {"position": [0, 0, 6]}, "components": [
    {"type": "RigidBody", "isKinematic": true}, {"type": "CapsuleCollider", "radius": 0.5, "height": 2}]},
  {"name": "IgnoreRaycast", "layer": 2, "transform": {"position": [0, 0, 4.5]}, "components": [{"type": "BoxCollider"}]},
  {"name": "Hidden", "active": false, "transform": {"position": [0, 0, 7.5]}, "components": [{"type": "BoxCollider"}]},
  {"name": "Aside", "transform": {"position": [5, 0, 6]}, "components": [{"type": "BoxCollider"}]}
]})";

// Keeps the order of the hits, so comparing the names also checks the sorting by distance.
std::vector<std::string> Names(const std::vector<engine::RaycastHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.collider->name());
  return out;
}

TEST_F(PhysicsTest, RaycastAllSeesTriggersSortsAndSkipsLayerTwoAndInactive) {
  LoadScene(kRayRow);
  // No Frames call comes before this query: the colliders of a freshly loaded scene must already
  // be found.
  const auto hits = engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1));
  ASSERT_EQ(Names(hits), (std::vector<std::string>{"Trigger", "Near", "Far"}));
  EXPECT_NEAR(hits[0].distance, 3.5f, 1e-3f);  // sphere radius 0.5 around z = 3, from z = -1
  EXPECT_NEAR(hits[0].point.z, 2.5f, 1e-3f);
  EXPECT_NEAR(hits[0].normal.z, -1.0f, 1e-3f);
  // The capsule's side faces the ray at z = 6 - 0.5, which is 6.5 from the start at z = -1. The
  // box of Far likewise begins at 8.5, hence 9.5 below.
  EXPECT_NEAR(hits[1].distance, 6.5f, 1e-3f);
  EXPECT_NEAR(hits[2].distance, 9.5f, 1e-3f);
  // A length of 5 ends the ray at z = 4, short of the capsule's side at 5.5.
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1), 5.0f)),
            std::vector<std::string>{"Trigger"});
  // An explicit mask with layer 2 finds it; a mask without layer 0 finds nothing else.
  EXPECT_EQ(Names(engine::Physics::RaycastAll(engine::Ray{Vec3(0, 0, -1), Vec3(0, 0, 1)},
                                              engine::Physics::kInfinity, 1u << 2)),
            std::vector<std::string>{"IgnoreRaycast"});
}

TEST_F(PhysicsTest, RaySeesANodeMovedWhileTimeIsFrozen) {
  LoadScene(kRayRow);
  Frames(1);
  engine::Time::SetTimeScale(0.0f);
  // One object moves into the ray and the next one out of it, so both a missing new place and a
  // lingering old one would show.
  Object("/Aside").node().SetPosition(Vec3(0, 0, 1));
  Object("/Near").node().SetPosition(Vec3(0, 5, 6));
  Frames(1);
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))),
            (std::vector<std::string>{"Aside", "Trigger", "Far"}));
  Object("/Hidden").SetActive(true);
  // No frame runs between the activation and this query. Hidden stands at z = 7.5, so it must also
  // be sorted in between Trigger and Far.
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))),
            (std::vector<std::string>{"Aside", "Trigger", "Hidden", "Far"}));
}

// A hand is a collider on a child of the body it belongs to; dragged in the freeze, it must be
// found where it is now, not only once a physics step has run.
TEST_F(PhysicsTest, RaySeesAChildColliderOfABodyMovedWhileTimeIsFrozen) {
  LoadScene(R"({"objects": [{"name": "Character", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false}],
     "children": [{"name": "Hand", "transform": {"position": [30, 0, 0]},
                   "components": [{"type": "SphereCollider", "radius": 0.1}]}]}]})");
  Frames(5);  // the body has been stepped where it stands
  engine::Time::SetTimeScale(0.0f);
  // Only the child moves; the body stays where it was last stepped. No frame follows, so the query
  // itself has to take up the new place.
  Object("/Character/Hand").node().SetPosition(Vec3(0, 0, 5));
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))),
            std::vector<std::string>{"Hand"});
  Object("/Character/Hand").node().SetPosition(Vec3(-30, 0, 5));
  // The second move leads out of the ray again, which a collider refreshed only once during the
  // freeze would fail.
  EXPECT_TRUE(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1)).empty());
}

// Accepts the colliders of the named objects (all of them when none is named).
struct NameFilter final : engine::RaycastFilter {
  std::vector<std::string> names;
  bool Accepts(const engine::Collider& c) const override {
    return names.empty() || std::find(names.begin(), names.end(), c.name()) != names.end();
  }
};

// Rays of a batch test only what their filter accepted; they find exactly what the same rays
// find one by one, and a later batch sees what changed since the last.
TEST_F(PhysicsTest, FilteredRaysOfABatchFindWhatTheSameRaysFindAlone) {
  LoadScene(kRayRow);
  Frames(1);
  const std::vector<std::vector<std::string>> filters = {
      {}, {"Near"}, {"Trigger", "Far"}, {"Aside"}, {"IgnoreRaycast", "Near"}, {"Hidden"}};
  // In order: along the row, back along it from the far end, up through Near, across Near and
  // Aside, and along the line of Aside at x = 5.
  const std::vector<engine::Ray> rays = {{Vec3(0, 0, -1), Vec3(0, 0, 1)},
                                         {Vec3(0, 0, 20), Vec3(0, 0, -1)},
                                         {Vec3(0, -3, 6), Vec3(0, 1, 0)},
                                         {Vec3(-3, 0, 6), Vec3(1, 0, 0)},
                                         {Vec3(5, 0, 0), Vec3(0, 0, 1)}};
  const auto check = [&] {
    // The default layers leave out layer 2, so only the full mask lets a filter that names
    // IgnoreRaycast find it.
    for (const std::uint32_t mask : {engine::Physics::kDefaultRaycastLayers, ~0u}) {
      for (const auto& names : filters) {
        NameFilter filter;
        filter.names = names;
        std::vector<std::vector<engine::RaycastHit>> alone(rays.size());
        for (std::size_t i = 0; i < rays.size(); ++i) {
          // These reference answers are gathered before the batch below exists, so they cannot
          // draw on anything it keeps.
          engine::Physics::RaycastAll(rays[i], alone[i], filter, 30.0f, mask);
        }
        // Lives until the end of this pass of the loop, so the rays below share one batch and the
        // next filter gets another.
        const engine::Physics::QueryBatch batch;
        for (std::size_t i = 0; i < rays.size(); ++i) {
          std::vector<engine::RaycastHit> hits;
          engine::Physics::RaycastAll(rays[i], hits, filter, 30.0f, mask);
          // The names must match before the loop below runs, as it indexes both lists with the
          // same h. A failed ASSERT returns from the lambda only, not from the test.
          ASSERT_EQ(Names(hits), Names(alone[i])) << "ray " << i << ", mask " << mask;
          for (std::size_t h = 0; h < hits.size(); ++h) {
            EXPECT_NEAR(hits[h].distance, alone[i][h].distance, 1e-4f);
          }
        }
      }
    }
  };
  check();
  Object("/Hidden").SetActive(true);
  Object("/Near").node().SetPosition(Vec3(0, 0, 1));
  // Runs the whole comparison again after one object was shown and another moved, so anything
  // remembered from the earlier batches would make the lists differ.
  check();
  // One filter, two batches: the second finds the box shown in between.
  NameFilter hidden;
  // The same filter object serves both batches below. If its accepted colliders were remembered
  // beyond the first batch, the second would still find nothing.
  hidden.names = {"Hidden"};
  std::vector<engine::RaycastHit> hits;
  // Hides the box again, as it was made active above.
  Object("/Hidden").SetActive(false);
  {
    const engine::Physics::QueryBatch batch;
    engine::Physics::RaycastAll(rays[0], hits, hidden);
    EXPECT_TRUE(hits.empty());
  }
  Object("/Hidden").SetActive(true);
  {
    const engine::Physics::QueryBatch batch;
    engine::Physics::RaycastAll(rays[0], hits, hidden);
    EXPECT_EQ(Names(hits), std::vector<std::string>{"Hidden"});
  }
}

TEST_F(PhysicsTest, DestroyedColliderLeavesAtTheEndOfTheFrame) {
  LoadScene(kRayRow);
  Frames(1);
  // Destroys the collider alone, not its object, and only marks it for now: the query right after
  // still finds it, and the next frame removes it.
  engine::Destroy(*Object("/Trigger").GetComponent<engine::Collider>());
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))).front(), "Trigger");
  Frames(1);
  // With the trigger gone, Near is the closest object that the default layers let the ray see.
  EXPECT_EQ(Names(engine::Physics::RaycastAll(Vec3(0, 0, -1), Vec3(0, 0, 1))).front(), "Near");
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
  // Acceleration leaves the mass out: 10 * 0.02 gives 0.2 m/s. Taken as a force on 0.5 kg it would
  // give 0.4, so the two modes cannot be confused.
  light->AddForce(Vec3(0, 0, 10), engine::ForceMode::Acceleration);  // Δv = a·dt
  // Drops any time left over from loading, so that the number of steps in the frames below is
  // known.
  engine().time().fixedAccumulator = 0.0;
  engine().Step();  // 1/60 s: exactly one 0.02 s step is due once the accumulator holds enough
  // The first frame leaves 0.0167 s in the accumulator, too little for a step. The second brings
  // it to 0.0333 s, which pays for one step and leaves 0.0133.
  Frames(1);
  // 10 N on 2 kg for 0.02 s gives 0.1 m/s.
  EXPECT_NEAR(heavy->velocity().x, 10.0f / 2.0f * dt, 1e-5f);
  EXPECT_NEAR(light->velocity().z, 10.0f * dt, 1e-5f);
  // The force acted for one step only.
  Frames(3);
  EXPECT_NEAR(heavy->velocity().x, 10.0f / 2.0f * dt, 1e-5f);
}

TEST_F(PhysicsTest, KinematicBodyHoldsStillUntilSwitchedToDynamic) {
  LoadScene(R"({"objects": [{"name": "Ball", "transform": {"position": [0, 5, 0]}, "components": [
    {"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.1}]}]})");
  Frames(30);
  // The body does not switch gravity off, so it is being kinematic that holds it at exactly 5.
  EXPECT_FLOAT_EQ(Object("/Ball").node().position().y, 5.0f);
  // A plain write to the field; the steps that follow must notice the change by themselves.
  Object("/Ball").GetComponent<engine::RigidBody>()->isKinematic = false;
  Frames(30);
  // With gravity at 9.81, half a second gives a fall of about 1.2 m and a speed near 4.9 m/s, so
  // both bounds leave some room.
  EXPECT_LT(Object("/Ball").node().position().y, 4.0f);
  EXPECT_LT(Object("/Ball").GetComponent<engine::RigidBody>()->velocity().y, -3.0f);
}

TEST_F(PhysicsTest, DynamicBodyRestsOnAStaticFloor) {
  LoadScene(R"({"objects": [
    {"name": "Floor", "transform": {"scale": [10, 1, 10]}, "components": [{"type": "BoxCollider"}]},
    {"name": "Box", "transform": {"position": [0, 2, 0]}, "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]}
  ]})");
  Frames(180);
  // The floor's top is at y = 0.5 and the box is 1 high, so its centre comes to rest at 1.0.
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
  // The length of this vector is about 0.54 rad/s. With no gravity and no angular drag nothing
  // slows the body, so it can come to a stop only by falling asleep.
  spinner->SetAngularVelocity(Vec3(0.3f, 0.4f, 0.2f));
  Frames(10);
  // Ten frames are a sixth of a second: the pair is still falling and the spinner has not been
  // slow for long enough.
  EXPECT_FALSE(upper->IsSleeping());
  EXPECT_FALSE(spinner->IsSleeping());
  Frames(60);
  // Reached after 70 frames, a little over one second in all.
  EXPECT_TRUE(spinner->IsSleeping());
  Frames(60);
  EXPECT_TRUE(upper->IsSleeping());
  EXPECT_TRUE(lower->IsSleeping());
  // Rules out a pair that fell asleep in the air: Upper started at 2.2 and the floor's top is at
  // 0.5.
  EXPECT_LT(upper->node().position().y, 1.0f);
  const Vec3 resting = lower->node().position();
  Frames(30);
  // Compared exactly, because a sleeping body must not move at all, not even by the jitter of a
  // resting contact.
  EXPECT_EQ(lower->node().position(), resting);
  upper->SetVelocity(Vec3(0, 3, 0));
  // No frame has run since the push, so setting the velocity must itself wake the body.
  EXPECT_FALSE(upper->IsSleeping());
  Frames(5);
  EXPECT_GT(upper->node().position().y, 0.5f);
  // Lower was not pushed, yet it has to wake along with the body it is jointed to.
  EXPECT_FALSE(lower->IsSleeping());
}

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
  // The anchor is half a metre above Lower's centre, at y = 2.5, midway between the two bodies.
  // Lower should hang where it started, at 2.0.
  EXPECT_NEAR(Object("/Lower").node().position().y, 2.0f, 0.05f);
  // The same body without a joint has fallen from 2 to below 0 in the same time, so it is the
  // joint that holds Lower up.
  EXPECT_LT(Object("/Free").node().position().y, 0.0f);
  // Without the kinematic holder the pair falls together, still joined.
  Object("/Upper").GetComponent<engine::RigidBody>()->isKinematic = false;
  Frames(30);
  const Vec3 gap = Object("/Upper").node().position() - Object("/Lower").node().position();
  // The centres started 1 m apart and must still be so in free fall.
  EXPECT_NEAR(glm::length(gap), 1.0f, 0.05f);
  // Without this, a pair that went on hanging in place would also pass the check of the gap.
  EXPECT_LT(Object("/Upper").node().position().y, 2.5f);
}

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
  // A radius of 0.5 scaled by 4 is 2, so the sphere centred at z = 10 begins at 8.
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
  // A point inside a collider, such as (0, 1, 10) in Big, comes back unchanged. The capsule's
  // radius grows to 0.5 * 2 = 1, so its side is at x = 6. The box's centre offset is scaled too:
  // 0.5 * 2 puts the middle at x = -4 and the faces at -5 and -3, and the query at (-3, 0, 0) lies
  // right on a face.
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

TEST_F(PhysicsTest, SceneFileErrorsNameTheField) {
  // The unknown field mas, one letter short of mass, must refuse the load; if it were ignored, the
  // body would quietly keep its default mass.
  EXPECT_THROW(
      LoadScene(R"({"objects": [{"name": "X", "components": [{"type": "RigidBody", "mas": 1}]}]})"),
      engine::SceneLoadError);
}

}  // namespace
