// Swept trigger entry: what met between two steps enters, what did not meet stays out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/tween/tween.h"
#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

struct ThrowCase {
  const char* name;
  float speed;   // metres per second
  bool dynamic;  // flown by physics, or a kinematic body following its tweened node
};

void PrintTo(const ThrowCase& c, std::ostream* os) {
  *os << c.name;
}

class FastThrow : public PhysicsTest, public ::testing::WithParamInterface<ThrowCase> {};

// Ten small balls (0.2 m across) thrown past ten small hands, each starting at another point of
// the physics step grid and passing 0.12 m off the hand's centre: every one is caught, once,
// however far it travels within one step.
TEST_P(FastThrow, EveryBallThatMeetsTheHandIsCaughtOnce) {
  constexpr int kLanes = 10;
  const ThrowCase& c = GetParam();
  std::string objects;
  for (int i = 0; i < kLanes; ++i) {
    const std::string z = std::to_string(2 * i);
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
      const Vec3 end(8.0f, 0.12f, static_cast<float>(2 * i));
      const float length = end.x - ball.node().position().x;
      engine::PathTween(ball.node(), {end}, length / c.speed, {engine::PathType::Linear})
          .SetEase(engine::Ease::Linear);
    }
  }
  Frames(150);
  for (int i = 0; i < kLanes; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_GT(Object("/Ball" + n).node().position().x, 1.0f) << "ball " << n << " flew past";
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
    hand.SetPosition(Vec3(0, 3.0f - 0.5f * static_cast<float>(i), 0));
    Frames(1);
  }
  engine::Time::SetTimeScale(1.0f);
  Frames(3);
  EXPECT_TRUE(Probe("/Ball").entered.empty());
  EXPECT_TRUE(Probe("/Hand").entered.empty());

  engine::PathTween(Object("/Near").node(), {Vec3(8, 0.21f, 4)}, 0.2f, {engine::PathType::Linear})
      .SetEase(engine::Ease::Linear);
  Frames(30);
  EXPECT_TRUE(Probe("/Other").entered.empty());
}

}  // namespace
}  // namespace physics_test
