#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/physics/colliders.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/mesh_renderer.h"
#include "gameplay/ball_controller.h"
#include "gameplay/enemy.h"
#include "gameplay/outcome_show.h"
#include "gameplay/player.h"
#include "tests/gameplay/catch_fixture.h"

namespace gameplay_test {
namespace {

using Project::Scripts::BallController;
using Project::Scripts::Player;

// The extra text is spliced into the BallController object right after its type, so it must be
// empty or start with a comma, as in the enemy level below. The ball starts kinematic and as a
// trigger, so it stays where a test puts it.
std::string HeldBall(const std::string& name, const Vec3& at, const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "transform": {"position": [)" + std::to_string(at.x) +
         ", " + std::to_string(at.y) + ", " + std::to_string(at.z) + R"(]}, "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "SphereCollider", "radius": 0.25, "isTrigger": true},
      {"type": "BallController")" +
         extra + "}]}";
}

// A character with one hand (a child collider) at (1, 0, 0) and a drag handle (tagged like the
// body, which it must not be) at (5, 0, 0), a goal area behind it and two balls (or more) that the
// test moves by hand.
std::string CatchLevel(bool catchBall, int balls = 2) {
  return R"({"name": "Level", "components": [{"type": "StateController", "_timeToFinish": 10,
      "CatchBall": )" +
         std::string(catchBall ? "true" : "false") + R"(}]},
    {"name": "Character", "tag": "Player", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "Player", "Hands": [{"HandTransform": "/Character/Hand"}]}],
     "children": [{"name": "Hand", "tag": "Player", "transform": {"position": [1, 0, 0]},
                   "components": [{"type": "SphereCollider", "radius": 0.3}]},
                  {"name": "Handle", "tag": "Player", "transform": {"position": [5, 0, 0]},
                   "components": [{"type": "SphereCollider", "radius": 0.5, "isTrigger": true},
                                  {"type": "MovableOnMouse", "_ikObject": "/Character/Hand"}]}]},
    {"name": "Goal", "transform": {"position": [0, 0, -10]}, "components": [
      {"type": "BoxCollider", "size": [2, 2, 1]}, {"type": "AreaHit"}]},
    )" + [balls] {
           std::string out;
           for (int i = 1; i <= balls; ++i) {
             if (i > 1) out += ", ";
             out += HeldBall("Ball" + std::to_string(i), {-10, 5.0f - 5.0f * (i - 1), 0});
           }
           return out;
         }();
}

class CatchTest : public CatchFixture {
 protected:
  engine::SceneObject& Ball(int i) { return *balls_[i - 1]; }
  void Load(bool catchBall, int balls = 2) {
    LoadLevel(CatchLevel(catchBall, balls));
    balls_.clear();
    for (int i = 1; i <= balls; ++i) balls_.push_back(&Object("/Ball" + std::to_string(i)));
    Frames(1);
  }
  // Moves a ball and runs frames until at least one physics step has seen it there.
  void MoveBall(int i, const Vec3& to) {
    Ball(i).node().SetPosition(to);
    Frames(2);
  }
  Player& ThePlayer() { return Component<Player>("/Character"); }
  engine::Node& Hand() { return Object("/Character/Hand").node(); }
  bool Flying(engine::SceneObject& ball) {
    auto* rig = ball.GetComponent<engine::RigidBody>();
    auto* collider = ball.GetComponent<engine::Collider>();
    return rig && !rig->isKinematic && rig->useGravity && collider && !collider->isTrigger;
  }

 private:
  std::vector<engine::SceneObject*> balls_;
};

// With two balls in the level the first catch must not finish it; the win comes with the second.
// The centres are 0.1 apart while the radii add up to 0.55, so each move is a clear contact. The
// single slot is taken by ball 1, which loses its body and controller, so ball 2 is pushed away
// yet still counts.
TEST_F(CatchTest, TwoBallsAndOneHandFirstIsHeldSecondBeatenOffBothCount) {
  Load(true);
  MoveBall(1, {1, 0, 0.1f});
  EXPECT_TRUE(heard.finishes.empty());
  EXPECT_EQ(Ball(1).node().parent(), &Hand());
  EXPECT_EQ(Ball(1).node().localPosition(), Vec3(0.0f));
  EXPECT_EQ(Ball(1).GetComponent<engine::RigidBody>(), nullptr);
  EXPECT_EQ(Ball(1).GetComponent<BallController>(), nullptr);
  ASSERT_EQ(ThePlayer().Hands.size(), 1u);
  EXPECT_TRUE(ThePlayer().Hands[0].IsUsed);

  MoveBall(2, {1, 0.1f, 0});
  ASSERT_EQ(heard.finishes.size(), 1u);
  EXPECT_TRUE(heard.finishes[0].record.IsWin);
  EXPECT_EQ(haptics->played.size(), 1u);
  EXPECT_EQ(Ball(2).node().parent(), nullptr);
  EXPECT_TRUE(Flying(Ball(2)));
  EXPECT_EQ(Ball(2).GetComponent<BallController>(), nullptr);
}

// With CatchBall off, both balls bounce away and the slot stays free even though a hand was
// available, but the two touches still add up to a win.
TEST_F(CatchTest, BeatOffModeCountsTheCatchThoughTheBallFliesAway) {
  Load(false);
  MoveBall(1, {1, 0, 0.1f});
  MoveBall(2, {1, 0, -0.1f});
  ASSERT_EQ(heard.finishes.size(), 1u);
  EXPECT_TRUE(heard.finishes[0].record.IsWin);
  for (int i : {1, 2}) {
    EXPECT_EQ(Ball(i).node().parent(), nullptr);
    EXPECT_TRUE(Flying(Ball(i)));
  }
  EXPECT_FALSE(ThePlayer().Hands[0].IsUsed);
}

// One ball at the goal is enough to lose, without waiting for the second. Its collider is gone
// afterwards, so moving it onto the hand can neither catch it nor add another finish record.
TEST_F(CatchTest, BallThatTouchedAGoalFirstCanNoLongerBeCaught) {
  Load(true);
  MoveBall(1, {0, 0, -10});
  ASSERT_EQ(heard.finishes.size(), 1u);
  EXPECT_FALSE(heard.finishes[0].record.IsWin);
  EXPECT_EQ(Ball(1).GetComponent<engine::Collider>(), nullptr);
  MoveBall(1, {1, 0, 0});
  EXPECT_EQ(heard.finishes.size(), 1u);
  EXPECT_FALSE(Ball(1).GetComponent<BallController>()->_wasCaught);
  EXPECT_FALSE(ThePlayer().Hands[0].IsUsed);
  EXPECT_EQ(Ball(1).node().parent(), nullptr);
}

// The handle is what the finger holds, not the character: a ball passing through it flies on,
// and the hand still catches it afterwards.
TEST_F(CatchTest, DragHandleNeverCatchesABall) {
  Load(true);
  Object("/Character/Handle").SetActive(true);  // shown, as during the pause
  MoveBall(1, {5, 0, 0});
  ASSERT_NE(Ball(1).GetComponent<BallController>(), nullptr) << "the handle caught the ball";
  EXPECT_FALSE(Ball(1).GetComponent<BallController>()->_wasCaught);
  EXPECT_TRUE(heard.finishes.empty());
  EXPECT_EQ(Ball(1).node().parent(), nullptr);
  MoveBall(1, {1, 0, 0.1f});
  EXPECT_EQ(Ball(1).node().parent(), &Hand());
}

struct OrderCase {
  const char* name;
  bool catchBall;          // false: every ball is beaten off; true: one hand, the rest beaten off
  std::vector<int> order;  // the balls in the order they reach the hand
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class CatchOrder : public CatchTest, public ::testing::WithParamInterface<OrderCase> {};

// The level is won by the last ball caught, whichever ball that is: a caught ball's controller
// is gone by the time the next one arrives, and its catch must still count.
TEST_P(CatchOrder, TheLastBallCaughtWinsWhateverTheOrder) {
  const OrderCase& c = GetParam();
  Load(c.catchBall, static_cast<int>(c.order.size()));
  for (std::size_t k = 0; k < c.order.size(); ++k) {
    MoveBall(c.order[k], {1, 0, 0.05f * static_cast<float>(k)});
    if (k + 1 < c.order.size()) {
      EXPECT_TRUE(heard.finishes.empty()) << "won after " << k + 1 << " balls";
    }
  }
  ASSERT_EQ(heard.finishes.size(), 1u);
  EXPECT_TRUE(heard.finishes[0].record.IsWin);
  EXPECT_EQ(haptics->played.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CatchOrder,
                         ::testing::Values(OrderCase{"TwoInOrder", true, {1, 2}},
                                           OrderCase{"TwoReversed", true, {2, 1}},
                                           OrderCase{"TwoReversedBeatenOff", false, {2, 1}},
                                           OrderCase{"ThreeInOrder", true, {1, 2, 3}},
                                           OrderCase{"ThreeLastFirst", true, {3, 1, 2}},
                                           OrderCase{"ThreeMiddleFirst", true, {2, 3, 1}},
                                           OrderCase{"ThreeReversed", true, {3, 2, 1}},
                                           OrderCase{"ThreeReversedBeatenOff", false, {3, 2, 1}},
                                           OrderCase{"ThreeMiddleLastBeatenOff", false, {1, 3, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PushCase {
  const char* name;
  Vec3 contact;
  Vec3 direction;  // of the force, before the force factor
};

// Printed by name, so a case is listed the same in every build.
void PrintTo(const PushCase& c, std::ostream* os) {
  *os << c.name;
}

class BeatOffPush : public CatchTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(BeatOffPush, LeavesInDepthWhateverTheContact) {
  Load(true);
  // The pushed ball has gravity switched on, which would otherwise add to the velocity compared
  // below.
  engine::Physics::SetGravity(Vec3(0.0f));  // the push alone
  auto& ball = Component<BallController>("/Ball1");
  ball.SetRandomPhysicsDir(GetParam().contact);
  Frames(3);
  // A continuous force acts for one fixed step: Δv = F / m · dt, with a mass of 1.
  const Vec3 v = Ball(1).GetComponent<engine::RigidBody>()->velocity();
  // For the contact (3, 4, 0) the direction is (0.6, 0.8, 2), so the expected velocity is 500 *
  // 0.02 = 10 times that: (6, 8, 20). The contact at the centre has no sideways direction to
  // normalise, hence the NaN check.
  const Vec3 expected = 500.0f * GetParam().direction * 0.02f;
  EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
  EXPECT_NEAR(glm::length(v - expected), 0.0f, 1e-3f) << v.x << " " << v.y << " " << v.z;
  EXPECT_TRUE(Flying(Ball(1)));
}

INSTANTIATE_TEST_SUITE_P(Cases, BeatOffPush,
                         ::testing::Values(PushCase{"ContactAtTheCentre", {0, 0, 0}, {0, 0, 2}},
                                           PushCase{"Sideways", {3, 4, 0}, {0.6f, 0.8f, 2}},
                                           PushCase{"DepthIsAlwaysTwo", {0, 0, -5}, {0, 0, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatchTest, FullHandsBeatTheBallOff) {
  Load(true);
  // The slot is only marked as used, with no ball in it: the flag alone must turn the catch into a
  // beat-off.
  ThePlayer().Hands[0].IsUsed = true;
  MoveBall(1, {1, 0, 0.1f});
  EXPECT_TRUE(Flying(Ball(1)));
  EXPECT_EQ(Ball(1).node().parent(), nullptr);
}

// An enemy throwing along a straight 12 m path at the goal, with the character's hand on it.
std::string ThrowAtHandLevel(float handZ, float handRadius) {
  // The goal's scale of 0.001 and size of 1000 cancel out to a box one metre wide, so its front
  // face lies at z = -1.5. The enemy at z = 10 and the goal's centre at z = -2 give the 12 m path.
  return R"({"name": "Level", "components": [{"type": "StateController", "_timeToFinish": 10,
      "CatchBall": true}]},
    {"name": "Enemy", "transform": {"position": [0, 1, 10]}, "components": [
      {"type": "Enemy", "AreaHit": "/Goal", "Ball": "/Enemy/Ball", "DurationOfBall": 1}],
     "children": [)" +
         HeldBall("Ball", {0, 0, 0}, R"(, "_enemy": "/Enemy")") + R"(]},
    {"name": "Character", "tag": "Player", "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "Player", "Hands": [{"HandTransform": "/Character/Hand"}]}],
     "children": [{"name": "Hand", "tag": "Player", "transform": {"position": [0, 1, )" +
         std::to_string(handZ) + R"(]},
                   "components": [{"type": "SphereCollider", "radius": )" +
         std::to_string(handRadius) + R"(}]}]},
    {"name": "Goal", "transform": {"position": [0, 1, -2], "scale": [0.001, 0.001, 1]},
     "components": [{"type": "BoxCollider", "size": [1000, 1000, 1]}, {"type": "AreaHit"}]})";
}

// In the case AtTheGoal the front of the hand, -1.6 + 0.1, lies level with the goal's face at
// -1.5. A ball of radius 0.25 reaches both with its centre at z = -1.25, and the catch still has
// to win.
struct FlightCase {
  const char* name;
  float handZ;
  float handRadius;
};

void PrintTo(const FlightCase& c, std::ostream* os) {
  *os << c.name;
}

class ThrownBall : public CatchFixture, public ::testing::WithParamInterface<FlightCase> {
 protected:
  void ThrowAtTheHand() {
    LoadLevel(ThrowAtHandLevel(GetParam().handZ, GetParam().handRadius));
    Frames(1);
    Bus().Fire(TriggerStep2{});
    // The flight lasts one second, so this leaves time for the catch and for any wrong second
    // finish to show up.
    GameSeconds(1.5f);
  }
  void ExpectCaught() {
    engine::SceneObject* ball = scene().Find("/Character/Hand/Ball");
    ASSERT_NE(ball, nullptr) << "the ball is not in the hand";
    // The throw's tween must have stopped, or it would go on moving a ball that now hangs on the
    // hand.
    EXPECT_FALSE(Component<Project::Scripts::Enemy>("/Enemy")._tween.IsActive());
    ASSERT_EQ(heard.finishes.size(), 1u);
    EXPECT_TRUE(heard.finishes[0].record.IsWin);
  }
};

TEST_P(ThrownBall, IsCaughtByAHandOnItsPath) {
  ThrowAtTheHand();
  ExpectCaught();
}

// Near the end of an in-cubic 12 m throw the ball moves at 30 m/s and more: over half a metre
// per frame, more than a small hand and ball overlap, so only swept trigger entry catches it.
INSTANTIATE_TEST_SUITE_P(Cases, ThrownBall,
                         ::testing::Values(FlightCase{"SlowEarlyInTheFlight", 5.0f, 0.3f},
                                           FlightCase{"MidFlight", 2.0f, 0.3f},
                                           FlightCase{"ThirtyMetresPerSecond", -0.5f, 0.1f},
                                           FlightCase{"AtTheGoal", -1.6f, 0.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatchFixture, ThrowWithNothingInTheWayLosesAtTheGoal) {
  LoadLevel(ThrowAtHandLevel(0.0f, 0.3f));
  // Moved aside before the first frame, so the hand is never on the path and the goal is the only
  // thing the ball can meet.
  Object("/Character/Hand").node().SetPosition(Vec3(20, 0, 0));
  Frames(1);
  Bus().Fire(TriggerStep2{});
  GameSeconds(1.3f);
  ASSERT_EQ(heard.finishes.size(), 1u);
  EXPECT_FALSE(heard.finishes[0].record.IsWin);
}

}  // namespace
}  // namespace gameplay_test

namespace gameplay_test {
namespace {

using Project::Scripts::OutcomeShow;

// The catch level with its goal drawn, and the texts the show puts up.
std::string ShownCatchLevel() {
  return CatchLevel(true) + R"(,
    {"name": "GoalBoard", "components": [{"type": "MeshRenderer", "mesh": "Cube"}]},
    {"name": "Show", "components": [{"type": "OutcomeShow", "_caught": "/Show/Caught",
                                     "_missed": "/Show/Missed"}],
     "children": [{"name": "Caught"}, {"name": "Missed"}]})";
}

int ActiveSparks(engine::Scene& scene) {
  int n = 0;
  for (engine::Node* root : scene.roots()) {
    const engine::SceneObject& o = root->sceneObject();
    if (o.name() == "CatchSpark" && o.activeSelf()) ++n;
  }
  return n;
}

// A caught ball pops at the hand (sparks, the ball punched larger, "CAUGHT!") and settles again;
// a ball at its goal flashes the goal and shows "MISSED" in place of "CAUGHT!".
TEST_F(CatchTest, TheOutcomeShowsAtAGlance) {
  LoadLevel(ShownCatchLevel());
  Object("/GoalBoard").node().SetParent(&Object("/Goal").node(), false);
  Frames(1);
  engine::SceneObject& caught = Object("/Show/Caught");
  engine::SceneObject& missed = Object("/Show/Missed");
  EXPECT_FALSE(caught.activeSelf());
  EXPECT_FALSE(missed.activeSelf());
  EXPECT_EQ(ActiveSparks(scene()), 0);

  engine::SceneObject& ball = Object("/Ball1");
  ball.node().SetPosition({1, 0, 0.1f});
  Frames(3);
  ASSERT_EQ(ball.node().parent(), &Object("/Character/Hand").node());
  EXPECT_TRUE(caught.activeSelf());
  EXPECT_EQ(Component<OutcomeShow>("/Show").catchesShown(), 1);
  EXPECT_EQ(ActiveSparks(scene()), OutcomeShow::kSparks);
  EXPECT_GT(ball.node().localScale().x, 1.05f) << "the ball is not punched";
  Frames(40);  // past the pop
  EXPECT_EQ(ActiveSparks(scene()), 0);
  EXPECT_EQ(ball.node().localScale(), Vec3(1.0f));
  EXPECT_TRUE(caught.activeSelf());

  engine::SceneObject& lost = Object("/Ball2");
  lost.node().SetPosition({0, 0, -10});
  Frames(3);
  EXPECT_TRUE(missed.activeSelf());
  EXPECT_FALSE(caught.activeSelf());
  EXPECT_EQ(Component<OutcomeShow>("/Show").missesShown(), 1);
  auto& board = Component<engine::MeshRenderer>("/Goal/GoalBoard");
  EXPECT_EQ(board.color, Component<OutcomeShow>("/Show")._flashColor);
  Frames(60);
  EXPECT_EQ(board.color, engine::Color(1.0f)) << "the flash is over";
  Frames(120);  // the texts go after their time
  EXPECT_FALSE(missed.activeSelf());
}

}  // namespace
}  // namespace gameplay_test
