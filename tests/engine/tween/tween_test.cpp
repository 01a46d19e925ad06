/*
 * Starts tweens on scene nodes, steps the engine frame by frame and checks both where the nodes
 * end up and what the tween handles report. The frame counts take sixty frames as one second, so a
 * tween of 0.5 is due on the thirtieth. Path tweens are followed through easing, completion,
 * killing, a stopped clock and the loss of their node, scene or engine. A handle is separate from
 * the record that runs its tween, and several tests keep one past the end to see that it goes
 * quiet.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/tween/path_mover.h"
#include "engine/tween/tween.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::Vec3;

class TweenTest : public test::SceneFixture {
 protected:
  TweenTest() { engine::RegisterTweenTypes(); }
  // Loads the two-object scene on the first call and reuses it afterwards. To get a fresh scene
  // within one test, set scene_ to null first; node references from the earlier scene must not be
  // used after that.
  engine::Node& Ball() {
    if (scene_ == nullptr) {
      scene_ = &LoadScene(R"({"objects": [{"name": "Ball"}, {"name": "Other"}]})");
    }
    return Object("/Ball").node();
  }
  void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_LT(glm::distance(a, b), eps)
        << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y << "," << b.z;
  }
  engine::Scene* scene_ = nullptr;
};

TEST_F(TweenTest, PathPassesItsWaypointsAndEndsAtTheLastAtTheDuration) {
  engine::Node& ball = Ball();
  int completed = 0;
  engine::Tween t = engine::PathTween(ball, {Vec3(0), Vec3(3, 0, 0), Vec3(6, 0, 0)}, 1.0f);
  t.SetEase(engine::Ease::Linear).OnComplete([&] { ++completed; });
  Frames(30);  // half the time, half the length: the middle waypoint
  ExpectNear(ball.position(), Vec3(3, 0, 0), 1e-3f);
  EXPECT_TRUE(t.IsActive());
  // Frame 59 is still short of the duration, and frame 60 completes it. The end position is
  // compared exactly, since the tween must land on the last waypoint without rounding drift, and
  // the further frames show that the callback runs once.
  Frames(29);
  EXPECT_EQ(completed, 0);
  Frames(1);
  EXPECT_EQ(ball.position(), Vec3(6, 0, 0));
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(t.IsActive());
  Frames(5);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, CurvedPathGoesThroughTheMiddlePointAtConstantSpeed) {
  engine::Node& ball = Ball();
  engine::Tween t = engine::PathTween(ball, {Vec3(0), Vec3(2, 2, 1), Vec3(4, 0, 2)}, 1.0f);
  t.SetEase(engine::Ease::Linear);
  float closest = 1e9f;
  Vec3 last = ball.position();
  float minStep = 1e9f;
  float maxStep = 0.0f;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    closest = std::min(closest, glm::distance(ball.position(), Vec3(2, 2, 1)));
    // Distance covered in one frame. The longest step may exceed the shortest by at most 15
    // percent, so progress has to follow length along the curve. The two straight legs are 3 units
    // each, so a frame covers a little over 0.1.
    const float step = glm::distance(ball.position(), last);
    minStep = std::min(minStep, step);
    maxStep = std::max(maxStep, step);
    last = ball.position();
  }
  EXPECT_LT(closest, 0.1f);  // within one frame's travel
  EXPECT_LT(maxStep / minStep, 1.15f);
  ExpectNear(ball.position(), Vec3(4, 0, 2));
}

TEST_F(TweenTest, EasesShapeProgress) {
  struct Case {
    engine::Ease ease;
    float t;
    float expected;
  };
  // Worked values: in-cubic at 0.5 is 0.5 cubed, 0.125; out-quad is 1 - 0.25 = 0.75; in-out-quad
  // at 0.25 is 2 times 0.0625, 0.125. The last two rows pin the ends at 1 and 0.
  for (const Case& c :
       {Case{engine::Ease::Linear, 0.25f, 0.25f}, Case{engine::Ease::InCubic, 0.5f, 0.125f},
        Case{engine::Ease::OutQuad, 0.5f, 0.75f}, Case{engine::Ease::InQuad, 0.5f, 0.25f},
        Case{engine::Ease::OutCubic, 0.5f, 0.875f}, Case{engine::Ease::InOutQuad, 0.25f, 0.125f},
        Case{engine::Ease::InCubic, 1.0f, 1.0f}, Case{engine::Ease::OutQuad, 0.0f, 0.0f}}) {
    EXPECT_NEAR(engine::Evaluate(c.ease, c.t), c.expected, 1e-6f) << static_cast<int>(c.ease);
  }
  // In a running tween: in-cubic halfway covers an eighth of a straight path.
  engine::Node& ball = Ball();
  // The returned handle is dropped at once, yet the tween keeps running. After 30 of 60 frames it
  // is at 8 times 0.125, so x is 1.
  engine::PathTween(ball, {Vec3(0), Vec3(8, 0, 0)}, 1.0f).SetEase(engine::Ease::InCubic);
  Frames(30);
  ExpectNear(ball.position(), Vec3(1, 0, 0), 1e-3f);
}

TEST_F(TweenTest, KillWithoutCompletingRunsNoAction) {
  engine::Node& ball = Ball();
  int completed = 0;
  engine::Tween t = engine::PathTween(ball, {Vec3(0), Vec3(6, 0, 0)}, 1.0f);
  t.OnComplete([&] { ++completed; });
  Frames(10);
  const Vec3 at = ball.position();
  t.Kill();
  Frames(60);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(ball.position(), at);
  EXPECT_FALSE(t.IsActive());

  // A single waypoint is enough, as the path begins where the ball stands. Kill(true) moves the
  // node to the end and runs the callback inside the call, with no frame in between.
  engine::Tween u = engine::PathTween(ball, {Vec3(1, 1, 1)}, 1.0f);
  u.OnComplete([&] { ++completed; });
  u.Kill(true);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(ball.position(), Vec3(1, 1, 1));
  u.Kill(true);  // a dead handle does nothing
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, StandsStillAtTimeScaleZero) {
  engine::Node& ball = Ball();
  engine::Tween t = engine::PathTween(ball, {Vec3(0), Vec3(6, 0, 0)}, 1.0f);
  Frames(10);
  const Vec3 at = ball.position();
  // The hundred frames would outlast the one-second tween if time ran. Once the scale is back at
  // 1, the 10 frames before the stop and the 50 after it make up the full sixty.
  engine::Time::SetTimeScale(0.0f);
  Frames(100);
  EXPECT_EQ(ball.position(), at);
  EXPECT_TRUE(t.IsActive());
  engine::Time::SetTimeScale(1.0f);
  Frames(50);
  EXPECT_EQ(ball.position(), Vec3(6, 0, 0));
}

TEST_F(TweenTest, DrawPointsAfterTheFirstUpdate) {
  engine::Node& ball = Ball();
  // The ball stands on the first waypoint, so no start point is added and the path keeps its three
  // waypoints.
  ball.SetPosition(Vec3(1, 0, 0));
  engine::Tween t = engine::PathTween(ball, {Vec3(1, 0, 0), Vec3(2, 3, 0), Vec3(5, 0, 1)}, 1.0f);
  EXPECT_TRUE(t.PathGetDrawPoints(10).empty());  // not finalised before it first updates
  Frames(1);
  const auto points = t.PathGetDrawPoints(10);
  // The count is waypoints times subdivisions plus one: 3 times 10 plus 1 is 31, and with four
  // waypoints 41, or 21 at five subdivisions. Index 15 is halfway, at the middle waypoint. Fatal
  // because that index is read below.
  ASSERT_EQ(points.size(), 31u);
  ExpectNear(points.front(), Vec3(1, 0, 0));
  ExpectNear(points[15], Vec3(2, 3, 0));
  ExpectNear(points.back(), Vec3(5, 0, 1));
  // A start elsewhere is prepended as a fourth waypoint.
  engine::Node& other = Object("/Other").node();
  other.SetPosition(Vec3(0, 5, 0));
  engine::Tween u = engine::PathTween(other, {Vec3(1, 0, 0), Vec3(2, 3, 0), Vec3(5, 0, 1)}, 1.0f);
  Frames(1);
  EXPECT_EQ(u.PathWaypoints().size(), 4u);
  EXPECT_EQ(u.PathGetDrawPoints(10).size(), 41u);
  EXPECT_EQ(u.PathGetDrawPoints(5).size(), 21u);
}

// However a path tween ends, its handle then says so and has no path left to draw, so a caller
// that samples it after a catch or a finish gets nothing stale.
TEST_F(TweenTest, AnEndedTweenIsInactiveAndHasNoPath) {
  enum class End { Kill, KillCompleting, Finish, NodeDestroyed };
  for (const End end : {End::Kill, End::KillCompleting, End::Finish, End::NodeDestroyed}) {
    SCOPED_TRACE(static_cast<int>(end));
    // Makes Ball() load a new scene for each ending, as the last one destroys the node.
    scene_ = nullptr;
    engine::Node& ball = Ball();
    engine::Tween t = engine::PathTween(ball, {Vec3(1, 0, 0), Vec3(2, 3, 0)}, 0.5f);
    // The path can be drawn only after the first update, so these frames must come before the
    // check that it is not empty. They are also well short of the 30 the tween lasts.
    Frames(2);
    ASSERT_TRUE(t.IsActive());
    ASSERT_FALSE(t.PathGetDrawPoints(4).empty());
    switch (end) {
      case End::Kill:
        t.Kill();
        break;
      case End::KillCompleting:
        t.Kill(true);
        break;
      case End::Finish:
        Frames(40);
        break;
      case End::NodeDestroyed:
        engine::Destroy(ball.sceneObject());
        Frames(2);
        break;
    }
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(t);
    EXPECT_TRUE(t.PathGetDrawPoints(4).empty());
    EXPECT_TRUE(t.PathWaypoints().empty());
  }
  // A handle that never had a tween must answer the same way as one whose tween has ended.
  const engine::Tween none;
  EXPECT_FALSE(none.IsActive());
  EXPECT_TRUE(none.PathGetDrawPoints(4).empty());
  EXPECT_TRUE(none.PathWaypoints().empty());
}

TEST_F(TweenTest, DiesWithItsNode) {
  engine::Node& ball = Ball();
  int completed = 0;
  engine::Tween t = engine::PathTween(ball, {Vec3(0), Vec3(6, 0, 0)}, 0.5f);
  t.OnComplete([&] { ++completed; });
  Frames(2);
  // Destroying the node ends the tween without completing it: the callback stays silent even
  // though the frames run past the duration, and the manager counts no active tween.
  engine::Destroy(Object("/Ball"));
  Frames(60);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(engine().Module<engine::TweenManager>().activeCount(), 0u);
}

TEST_F(TweenTest, RotateAddsWorldEulerAngles) {
  engine::Node& ball = Ball();
  ball.SetRotation(engine::Euler(0, 90, 0));
  engine::RotateTween(ball, Vec3(90, 0, 0), 1.0f);
  Frames(60);
  // The added turn stands on the left, so it is applied about the world axes after the starting
  // turn. The other order would tilt about the node's own X axis and give a different rotation.
  const engine::Quat expected = engine::Euler(90, 0, 0) * engine::Euler(0, 90, 0);
  // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
  EXPECT_NEAR(std::abs(glm::dot(ball.rotation(), expected)), 1.0f, 1e-5f);
}

TEST_F(TweenTest, PathMoverFromASceneFile) {
  LoadScene(R"({"objects": [{"name": "Mover", "components": [{"type": "PathMover",
    "waypoints": [[0, 0, 0], [0, 2, 0]], "duration": 0.5, "ease": "Linear", "playOnEnable": true}]}]})");
  // playOnEnable starts the move without a call from the test. Fifteen of thirty frames give the
  // halfway point.
  Frames(15);
  ExpectNear(Object("/Mover").node().position(), Vec3(0, 1, 0), 1e-3f);
  Frames(30);
  EXPECT_EQ(Object("/Mover").node().position(), Vec3(0, 2, 0));
}

// Tween records are reused: a handle kept past its tween reads as ended and reaches nothing,
// whichever way its tween ended and whatever tween took its record since.
TEST_F(TweenTest, AHandleKeptPastItsTweenNeverReachesTheTweenInItsRecord) {
  struct Case {
    const char* name;
    std::function<void(engine::Tween&)> end;
  };
  // Each entry brings the old tween to an end in its own way. The first relies on 20 frames being
  // more than the 12 that 0.2 seconds take, and the last loads a new scene in place of the old.
  const Case cases[] = {
      {"completed", [&](engine::Tween&) { Frames(20); }},
      {"killed",
       [&](engine::Tween& t) {
         t.Kill(false);
         Frames(1);
       }},
      {"killed with completion",
       [&](engine::Tween& t) {
         t.Kill(true);
         Frames(1);
       }},
      {"its node destroyed",
       [&](engine::Tween&) {
         engine::Destroy(Object("/Ball"));
         Frames(2);
       }},
      {"its scene unloaded",
       [&](engine::Tween&) {
         scene_ = nullptr;
         Ball();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene_ = nullptr;
    engine::Node& node = Ball();
    int oldDone = 0;
    engine::Tween old = engine::PathTween(node, {Vec3(1, 0, 0)}, 0.2f);
    old.OnComplete([&] { ++oldDone; });
    c.end(old);
    // Endings that complete have already run the callback once and a plain kill has not, so later
    // checks compare with this value instead of a fixed number.
    const int oldDoneAtEnd = oldDone;
    EXPECT_FALSE(old.IsActive());
    // Fill every free record, so one of them is the old tween's; each on a node of its own.
    std::vector<engine::Tween> fresh;
    std::vector<engine::Node*> nodes;
    int freshDone = 0;
    for (std::size_t i = 0; i < engine::TweenManager::kInitialTweens + 1; ++i) {
      nodes.push_back(&scene().CreateObject("Fresh" + std::to_string(i)).node());
      fresh.push_back(engine::PathTween(*nodes.back(), {Vec3(0, 2, 0)}, 0.2f));
      fresh.back().SetEase(engine::Ease::Linear).OnComplete([&] { ++freshDone; });
    }
    // Calls through the ended handle that would show up if they reached a new tween: in-cubic
    // would put a node at 0.25 instead of 1 at half time, the callback would add 100, and the kill
    // would finish it early.
    old.SetEase(engine::Ease::InCubic).OnComplete([&] { oldDone += 100; });
    old.Kill(true);
    EXPECT_TRUE(old.PathWaypoints().empty());
    for (const engine::Tween& t : fresh) EXPECT_TRUE(t.IsActive());
    Frames(6);
    for (engine::Node* n : nodes) ExpectNear(n->position(), Vec3(0, 1, 0), 1e-3f);  // linear
    Frames(20);
    EXPECT_EQ(freshDone, static_cast<int>(fresh.size()));
    EXPECT_EQ(oldDone, oldDoneAtEnd);
  }
}

// A handle kept past the engine that ran its tween reads as ended.
TEST_F(TweenTest, AHandleOutlivesItsManager) {
  engine::Tween t = engine::PathTween(Ball(), {Vec3(1, 0, 0)}, 1.0f);
  ASSERT_TRUE(t.IsActive());
  // Restart replaces the engine that owned the scene, so the cached pointer is cleared first and a
  // later Ball() would load afresh.
  scene_ = nullptr;
  Restart({});
  EXPECT_FALSE(t.IsActive());
  t.Kill(true);  // does nothing, and touches nothing of the gone engine
  EXPECT_TRUE(t.PathGetDrawPoints(4).empty());
}

}  // namespace
