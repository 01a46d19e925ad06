/*
 * Plays a ball throw in a small level with one enemy and one goal, and checks the ball's path, its
 * release to physics and the prediction line. The tests load the JSON from ThrowLevel, run one
 * frame, then fire step signals on the bus. Throw fires the second step and returns the waypoints
 * of the tween kept in the enemy, and later checks read that tween and the ball's body again.
 * Times are game seconds, set against a flight of 1 second and a line that follows 0.1 seconds
 * after the throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/physics/colliders.h"
#include "engine/physics/rigid_body.h"
#include "gameplay/area_hit.h"
#include "gameplay/enemy.h"
#include "tests/gameplay/catch_fixture.h"

namespace gameplay_test {
namespace {

using Project::Scripts::AreaHit;
using Project::Scripts::Enemy;

// Gives a JSON array with six decimals per number: {1.5, -2} becomes [1.500000, -2.000000].
std::string Vec2Text(engine::Vec2 v) {
  return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + "]";
}

// An enemy holding its ball 12 m in front of a goal whose area is a single point, so every
// throw aims at the same target.
std::string ThrowLevel(engine::Vec2 xRange = {0, 0}, engine::Vec2 yRange = {0, 0},
                       const std::string& goalScale = "[0.001, 0.001, 1]") {
  // Hold and Ball have no transform of their own, so the ball starts at the enemy's (0, 1, 10).
  // goalScale is pasted in as JSON text and must be a bracketed triple. This scale, not the
  // collider's size of 1000, bounds the random target.
  return R"({"name": "Enemy", "transform": {"position": [0, 1, 10]}, "components": [
      {"type": "Animator", "enabled": false},
      {"type": "Prediction", "_defaultPrediction": "grey.json", "_greenPrediction": "green.json",
       "_predictionScale": 0.2},
      {"type": "Enemy", "AreaHit": "/Goal", "Ball": "/Enemy/Hold/Ball", "DurationOfBall": 1,
       "TrajectoryXRandom": )" +
         Vec2Text(xRange) + R"(, "TrajectoryYRandom": )" + Vec2Text(yRange) + R"(}],
     "children": [{"name": "Hold", "children": [{"name": "Ball", "components": [
       {"type": "RigidBody", "isKinematic": true, "useGravity": false},
       {"type": "SphereCollider", "radius": 0.25, "isTrigger": true}]}]}]},
    {"name": "Goal", "transform": {"position": [0, 1, -2], "scale": )" +
         goalScale + R"(}, "components": [
      {"type": "BoxCollider", "size": [1000, 1000, 1]}, {"type": "AreaHit"}]})";
}

class ThrowTest : public CatchFixture {
 protected:
  Enemy& TheEnemy() { return Component<Enemy>("/Enemy"); }
  // Goes through the enemy's pointer because a throw takes the ball out of the enemy's children,
  // so its path in the scene changes. The enemy must still exist and its Ball must not be null.
  engine::Node& Ball() { return *TheEnemy().Ball; }
  // Throws and lets the tween take its first step, which fixes the path.
  std::vector<Vec3> Throw() {
    Bus().Fire(TriggerStep2{});
    Frames(1);
    return TheEnemy()._tween.PathWaypoints();
  }
  // The line's spheres wait hidden from the level's first frame until a throw shows them.
  bool LineShown() {
    // A line that was never built and one that is hidden both count as not shown.
    const engine::SceneObject* line = scene().Find("/PREDICTION");
    return line && line->activeInHierarchy();
  }
};

TEST_F(ThrowTest, FirstStepWakesTheEnemyAnimator) {
  LoadLevel(ThrowLevel());
  Frames(1);
  EXPECT_FALSE(Component<engine::Animator>("/Enemy").enabled());
  // No frame runs between the signal and the check, so the animator has to be enabled within Fire
  // itself.
  Bus().Fire(TriggerStep1{});
  EXPECT_TRUE(Component<engine::Animator>("/Enemy").enabled());
}

struct OffsetCase {
  const char* name;
  // Lower and upper bound for each axis; equal bounds such as {3, 3} leave one possible value.
  engine::Vec2 x, y;
  Vec3 offset;  // of the middle point from the midpoint, when the ranges are single values
};

// Printed by name, so a case is listed the same in every build.
void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.name;
}

class ThrowOffsets : public ThrowTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(ThrowOffsets, MiddlePointIsTheMidpointPlusTheOffset) {
  const OffsetCase& c = GetParam();
  LoadLevel(ThrowLevel(c.x, c.y));
  Frames(1);
  const std::vector<Vec3> path = Throw();
  ASSERT_EQ(path.size(), 3u);  // the ball's own position is the first point: nothing prepended
  EXPECT_EQ(path[0], Vec3(0, 1, 10));
  // The target may be off by 0.001 on x and on y, at most about 0.0014 in all, which stays under
  // 0.002.
  EXPECT_NEAR(glm::length(path[2] - Vec3(0, 1, -2)), 0.0f, 0.002f);  // the goal is that small
  // Measured from the path's real end, so the goal's small spread doesn't enter the tighter 1e-5
  // check. For offset (1.5, -2, 0) the middle point comes out near (1.5, -1, 4).
  const Vec3 mid = path[0] + 0.5f * (path[2] - path[0]);
  EXPECT_NEAR(glm::length(path[1] - (mid + c.offset)), 0.0f, 1e-5f);
  EXPECT_EQ(Ball().parent(), nullptr);
  // 31 is 3 waypoints times 10, plus 1; the prediction line has a sphere for each of these points.
  EXPECT_EQ(TheEnemy()._tween.PathGetDrawPoints(10).size(), 31u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThrowOffsets,
    ::testing::Values(OffsetCase{"NoOffsetIsAStraightLine", {0, 0}, {0, 0}, {0, 0, 0}},
                      OffsetCase{
                          "EqualBoundsGiveThatOffset", {1.5f, 1.5f}, {-2, -2}, {1.5f, -2, 0}},
                      OffsetCase{"OnlyVertical", {0, 0}, {3, 3}, {0, 3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThrowTest, RandomOffsetsStayInTheirRanges) {
  LoadLevel(ThrowLevel({-1, 2}, {0.5f, 4}));
  Frames(1);
  // Each throw replaces the one in flight and starts from wherever the ball has got to, so the
  // offset is worked out from that throw's own ends.
  for (int i = 0; i < 20; ++i) {
    const std::vector<Vec3> path = Throw();
    ASSERT_EQ(path.size(), 3u);
    const Vec3 offset = path[1] - (path[0] + 0.5f * (path[2] - path[0]));
    EXPECT_GE(offset.x, -1.0f - 1e-5f);
    EXPECT_LE(offset.x, 2.0f + 1e-5f);
    EXPECT_GE(offset.y, 0.5f - 1e-5f);
    EXPECT_LE(offset.y, 4.0f + 1e-5f);
    EXPECT_NEAR(offset.z, 0.0f, 1e-5f);
  }
}

TEST_F(ThrowTest, GoalAreaIgnoresTheSignOfItsScale) {
  LoadLevel(ThrowLevel({0, 0}, {0, 0}, "[2, 3, 1]"));
  Frames(1);
  AreaHit& area = Component<AreaHit>("/Goal");
  // The level text doesn't ask for a trigger, yet the box must be one after the first frame.
  EXPECT_TRUE(Object("/Goal").GetComponent<engine::BoxCollider>()->isTrigger);
  // The same seed before both draws gives the same random numbers, so only the sign of the scale
  // differs between the two positions.
  engine::Random::InitState(7);
  const Vec3 positive = area.GetRandomPos();
  Object("/Goal").node().SetLocalScale(Vec3(-2, -3, -1));
  EXPECT_EQ(area.GetAbsVal(), Vec3(2, 3, 0));
  engine::Random::InitState(7);
  EXPECT_EQ(area.GetRandomPos(), positive);
  for (int i = 0; i < 50; ++i) {
    // Taken relative to the goal's position. The scale (-2, -3, -1) allows 2 either way on x and 3
    // on y, while z stays exactly on the goal's plane.
    const Vec3 p = area.GetRandomPos() - Vec3(0, 1, -2);
    EXPECT_LE(std::fabs(p.x), 2.0f);
    EXPECT_LE(std::fabs(p.y), 3.0f);
    EXPECT_EQ(p.z, 0.0f);
  }
}

TEST_F(ThrowTest, SecondThrowKillsTheFirstWithoutItsReleaseAndStartsWhereTheBallIs) {
  LoadLevel(ThrowLevel());
  Frames(1);
  Throw();
  // Kept before the second throw puts a new tween in the enemy, so the old one can still be asked
  // whether it is active.
  engine::Tween first = TheEnemy()._tween;
  GameSeconds(0.6f);
  const Vec3 here = Ball().position();
  // Had the ball not moved, the last check couldn't tell a start at the ball from a start at the
  // old place.
  ASSERT_GT(glm::length(here - Vec3(0, 1, 10)), 0.1f);
  const std::vector<Vec3> second = Throw();
  EXPECT_FALSE(first.IsActive());
  EXPECT_TRUE(
      Ball().sceneObject().GetComponent<engine::RigidBody>()->isKinematic);  // no release push
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], here);
}

TEST_F(ThrowTest, TheEndOfThePathReleasesTheBallToPhysics) {
  LoadLevel(ThrowLevel());
  Frames(1);
  Throw();
  auto& rig = *Ball().sceneObject().GetComponent<engine::RigidBody>();
  // 0.9 seconds and the frame in Throw fall short of the 1 second flight; the next 0.2 go past its
  // end.
  GameSeconds(0.9f);
  EXPECT_TRUE(rig.isKinematic);
  GameSeconds(0.2f);
  EXPECT_FALSE(TheEnemy()._tween.IsActive());
  EXPECT_FALSE(rig.isKinematic);
  EXPECT_TRUE(rig.useGravity);
}

// The enemy gone mid-throw (its whole object): the ball flies on and is still released.
TEST_F(ThrowTest, AThrowOutlivesItsEnemy) {
  LoadLevel(ThrowLevel());
  Frames(1);
  Throw();
  // The reference must be taken while the enemy exists. The ball is no longer its child by now, so
  // it isn't destroyed with it.
  engine::Node& ball = Ball();
  engine::Destroy(Object("/Enemy"));
  Frames(1);
  ASSERT_EQ(scene().Find("/Enemy"), nullptr);
  GameSeconds(1.1f);
  auto& rig = *ball.sceneObject().GetComponent<engine::RigidBody>();
  EXPECT_FALSE(rig.isKinematic);
  EXPECT_TRUE(rig.useGravity);
}

TEST_F(ThrowTest, PredictionLineFollowsThePathATenthOfASecondLater) {
  LoadLevel(ThrowLevel());
  Frames(1);
  Throw();
  // Checked on both sides of the 0.1 second delay: about 0.05 seconds in, the line is still
  // hidden, and at about 0.15 it shows.
  GameSeconds(0.05f);
  EXPECT_FALSE(LineShown());
  GameSeconds(0.1f);
  ASSERT_TRUE(LineShown());
  engine::SceneObject* line = scene().Find("/PREDICTION");
  ASSERT_EQ(line->node().childCount(), 31u);
  const std::vector<Vec3> points = TheEnemy()._tween.PathGetDrawPoints(10);
  for (std::size_t i = 0; i < 31; ++i) {
    engine::SceneObject& sphere = line->node().GetChild(i)->sceneObject();
    EXPECT_EQ(sphere.name(), "Sphere" + std::to_string(i));
    EXPECT_EQ(sphere.layer(), 7);
    EXPECT_TRUE(sphere.activeInHierarchy());
    EXPECT_NEAR(glm::length(sphere.node().position() - points[i]), 0.0f, 1e-4f);
  }
}

TEST_F(ThrowTest, FinishBeforeTheTenthOfASecondBuildsNoLine) {
  LoadLevel(ThrowLevel());
  Frames(1);
  Throw();
  // Only one frame has passed since the throw, so the line is still pending; the half second that
  // follows would have shown it.
  Bus().Fire(FinishSignal{});
  GameSeconds(0.5f);
  EXPECT_FALSE(LineShown());
}

TEST_F(ThrowTest, KilledThrowBuildsNoLine) {
  LoadLevel(ThrowLevel());
  Frames(1);
  Throw();
  TheEnemy().KillTween();
  GameSeconds(0.5f);
  EXPECT_FALSE(LineShown());
}

TEST_F(ThrowTest, MissingBallOrGoalIsALoggedErrorAndTheLevelGoesOn) {
  for (const char* missing : {"Ball", "AreaHit"}) {
    LoadLevel(ThrowLevel());
    Frames(1);
    // Made a std::string because comparing two const char* would compare addresses, not text.
    if (std::string(missing) == "Ball") {
      TheEnemy().Ball = nullptr;
    } else {
      engine::Destroy(Object("/Goal"));
    }
    Frames(1);
    // Capturing starts after the level is broken and has run a frame, so the error has to come
    // from the throw.
    engine::LogCapture log;
    Bus().Fire(TriggerStep2{});
    Frames(10);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, std::string(missing) == "Ball"
                                                          ? "Enemy: the ball is missing"
                                                          : "Enemy: the goal area is missing"))
        << missing;
    EXPECT_FALSE(TheEnemy()._tween.IsActive());
    EXPECT_FALSE(LineShown());
  }
}

}  // namespace
}  // namespace gameplay_test
