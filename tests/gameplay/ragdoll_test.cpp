/*
 * Exercises three separate gameplay pieces: a ragdoll switch on a character, events raised after a
 * win, and cubic curves read from child nodes. The ragdoll tests load a character from JSON,
 * switch it between animated and physical, and compare bone poses read before and after. The
 * effect tests fire a StateFinish record on the bus and count frames until a hidden object shows.
 * Fixture tests call Start first, because the objects they look up by path come from the JSON it
 * is given. The curve arithmetic is tested without a scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ik/biped_ik.h"
#include "engine/physics/rigid_body.h"
#include "framework/signal/signals.h"
#include "gameplay/bezier_path.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/ragdoll_controller.h"
#include "tests/gameplay/control_fixture.h"

namespace {

using engine::Quat;
using engine::Vec3;
using Project::Scripts::BezierPath;
using Project::Scripts::RagdollController;
using StateFinish = Template::Scripts::Signal::Records::StateController::StateFinish;

// Idle keys only the hips; the leg and the foot are left to whatever moved them last.
constexpr const char* kCharacterAnimator = R"({
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "loop": true, "length": 1, "tracks": [
      {"path": "Hips", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 10, 0]]]}]},
    {"name": "Dance", "loop": true, "length": 1, "tracks": [
      {"path": "Hips", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 45, 0]]]}]}
  ],
  "transitions": [{"from": "Any", "to": "Dance", "trigger": "Dance"}]})";

// Hips and Leg carry bodies, Foot has none and Handle has only a collider, so the compared poses
// cover nodes that physics drives and nodes that just follow their parent. The root has its own
// offset and a 30 degree turn, so a restore that reset it to the origin would be noticed.
constexpr const char* kCharacter = R"(
  {"name": "Char", "transform": {"position": [1, 0, 2], "rotation": [0, 30, 0]}, "components": [
     {"type": "Animator", "controller": "char.animator.json"}, {"type": "BipedIK"},
     {"type": "RagdollController"}],
   "children": [
     {"name": "Hips", "transform": {"position": [0, 1, 0]}, "components": [
        {"type": "RigidBody"}, {"type": "BoxCollider", "size": [0.3, 0.3, 0.3]}],
      "children": [
        {"name": "Leg", "transform": {"position": [0.2, -0.5, 0], "rotation": [10, 0, 5]},
         "components": [{"type": "RigidBody"}, {"type": "BoxCollider", "size": [0.1, 0.4, 0.1]}],
         "children": [{"name": "Foot", "transform": {"position": [0, -0.4, 0.1]}}]}]},
     {"name": "Handle", "components": [{"type": "SphereCollider"}, {"type": "MovableOnMouse"}]}]})";

class RagdollTest : public control_test::ControlFixture {
 protected:
  // The controller file has to exist before Start loads the character that names it, so it is
  // written in the constructor, ahead of each test body.
  RagdollTest() { WriteFile("char.animator.json", kCharacterAnimator); }

  // Held in the parent's space: moving the whole character leaves these values alone, and the root
  // has to be checked separately.
  struct Pose {
    Vec3 position;
    Quat rotation;
  };
  // The values are copied, so a snapshot stays as it was while the bones move on. Its order is
  // that of kBones: 0 Hips, 1 Leg, 2 Foot, 3 Handle.
  std::vector<Pose> BonePoses() {
    std::vector<Pose> poses;
    for (const char* path : kBones) {
      const engine::Node& n = Object(path).node();
      poses.push_back({n.localPosition(), n.localRotation()});
    }
    return poses;
  }
  // The tests index snapshots by position in this list. Hips has to stay first, because the check
  // during the dance skips index 0 only.
  static constexpr const char* kBones[] = {"/Char/Hips", "/Char/Hips/Leg", "/Char/Hips/Leg/Foot",
                                           "/Char/Handle"};

  // Gathered again on each call, so no pointer is kept across a change to the hierarchy.
  std::vector<engine::RigidBody*> Bodies() {
    std::vector<engine::RigidBody*> bodies;
    Object("/Char").GetComponentsInChildren(bodies, true);
    return bodies;
  }
  RagdollController& Ragdoll() { return Component<RagdollController>("/Char"); }
  engine::Animator& Anim() { return Component<engine::Animator>("/Char"); }
  engine::BipedIK& Ik() { return Component<engine::BipedIK>("/Char"); }
};

void ExpectSamePose(const Vec3& p, const Quat& q, const Vec3& p0, const Quat& q0) {
  EXPECT_NEAR(glm::distance(p, p0), 0.0f, 1e-5f);
  // A quaternion and its negative describe the same rotation, so the sign of the dot product is
  // dropped. Equal unit rotations then give 1.
  EXPECT_NEAR(std::abs(glm::dot(q, q0)), 1.0f, 1e-5f);
}

// Follows one character through start, animated, ragdoll and finish. Only the finish has to bring
// back the start pose; the plain switch is checked for what it turns on and off.
TEST_F(RagdollTest, RagdollOnThenBackToTheWholeStartPoseWithDance) {
  Start(kCharacter);
  // Read before the first switch, this snapshot is the reference for the later comparisons.
  const std::vector<Pose> start = BonePoses();
  const Vec3 rootPosition = Object("/Char").node().position();
  const Quat rootRotation = Object("/Char").node().rotation();
  // Sync start leaves the character animated: bodies kinematic without gravity, handle hidden
  // by its own start.
  for (engine::RigidBody* body : Bodies()) {
    EXPECT_TRUE(body->isKinematic);
    EXPECT_FALSE(body->useGravity);
  }
  EXPECT_TRUE(Anim().enabled());
  EXPECT_TRUE(Ik().enabled());
  EXPECT_FALSE(Object("/Char/Handle").activeSelf());

  Ragdoll().SetEnableRagdoll(false);  // the pause's handles come back with the animated body
  EXPECT_TRUE(Object("/Char/Handle").activeSelf());
  Ragdoll().SetEnableRagdoll(true);
  EXPECT_FALSE(Object("/Char/Handle").activeSelf());
  EXPECT_FALSE(Anim().enabled());
  EXPECT_FALSE(Ik().enabled());
  for (engine::RigidBody* body : Bodies()) {
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(body->useGravity);
  }
  // The leg is kicked aside while the whole body falls, so it moves under its parent too.
  auto* leg = Object("/Char/Hips/Leg").GetComponent<engine::RigidBody>();
  // Velocities are set only after the switch, when the body is no longer kinematic and physics can
  // act on them.
  leg->SetVelocity(Vec3(3, 0, 0));
  leg->SetAngularVelocity(Vec3(0, 0, 4));
  // At the 60 frames per second that the delay cases further down count on, this is two thirds of
  // a second of falling.
  Frames(40);
  Object("/Char").node().SetPosition(Vec3(-4, 0, 0));  // knocked away as a whole, too
  const std::vector<Pose> fallen = BonePoses();
  // These three checks guard the test itself: if the bones had not really moved, the comparison
  // after the finish would prove nothing.
  EXPECT_GT(glm::distance(fallen[0].position, start[0].position), 0.5f);
  EXPECT_GT(glm::distance(fallen[1].position, start[1].position), 0.5f);
  // The dot product is the cosine of half the angle between the rotations. Below 0.99 the half
  // angle is over 8 degrees, so the leg has turned by more than about 16.
  EXPECT_LT(std::abs(glm::dot(fallen[1].rotation, start[1].rotation)), 0.99f);

  // No frame runs between this call and the checks, so the pose, the root and the body state all
  // have to be restored inside the call.
  Ragdoll().SetFinishAnimation();
  const std::vector<Pose> back = BonePoses();
  for (std::size_t i = 0; i < start.size(); ++i) {
    SCOPED_TRACE(kBones[i]);
    ExpectSamePose(back[i].position, back[i].rotation, start[i].position, start[i].rotation);
  }
  ExpectSamePose(Object("/Char").node().position(), Object("/Char").node().rotation(), rootPosition,
                 rootRotation);
  for (engine::RigidBody* body : Bodies()) {
    EXPECT_TRUE(body->isKinematic);
    // What is left of the fall and the kick must be cleared too, not just the pose.
    EXPECT_EQ(body->velocity(), Vec3(0));
    EXPECT_EQ(body->angularVelocity(), Vec3(0));
  }
  // Here the finish differs from SetEnableRagdoll(false), which shows the handle again: the
  // character is animated, yet the handle stays hidden and the solver stays off.
  EXPECT_FALSE(Object("/Char/Handle").activeSelf());
  EXPECT_FALSE(Ik().enabled());
  EXPECT_TRUE(Anim().enabled());
  // With root motion on, a clip could carry the root away from the place just restored.
  EXPECT_FALSE(Anim().applyRootMotion);

  Frames(30);
  EXPECT_EQ(Anim().currentStateName(), "Dance");
  // The bones Dance does not key stay at the start pose: physics no longer moves them.
  const std::vector<Pose> dancing = BonePoses();
  // Starts at 1 because Dance keys the rotation of Hips, which therefore may differ from the start
  // pose.
  for (std::size_t i = 1; i < start.size(); ++i) {
    SCOPED_TRACE(kBones[i]);
    ExpectSamePose(dancing[i].position, dancing[i].rotation, start[i].position, start[i].rotation);
  }
}

// The finish must skip a bone that no longer belongs to the character. Writing the remembered
// local pose to the parentless foot would put it at (0, -0.4, 0.1) in the world instead of (7, 0,
// 7).
TEST_F(RagdollTest, ABoneTakenOutOfTheCharacterKeepsItsPlace) {
  Start(kCharacter);
  engine::Node& foot = Object("/Char/Hips/Leg/Foot").node();
  foot.SetParent(nullptr);
  foot.SetPosition(Vec3(7, 0, 7));
  Ragdoll().SetFinishAnimation();
  EXPECT_EQ(foot.position(), Vec3(7, 0, 7));
}

// The handles and bodies are found once and kept; what joins or leaves the character in play
// is still switched, and what is gone is not touched.
TEST_F(RagdollTest, HandlesAndBodiesThatJoinOrLeaveInPlaySwitchToo) {
  Start(kCharacter);
  Ragdoll().SetEnableRagdoll(false);
  // Hand2 and Arm are added after the controller has started and switched once, so a list filled
  // at that time and never renewed would miss them.
  engine::SceneObject& hand = scene().CreateObject("Hand2", &Object("/Char").node());
  hand.AddComponent<Project::Scripts::MovableOnMouse>();
  engine::SceneObject& arm = scene().CreateObject("Arm", &Object("/Char/Hips").node());
  auto* armBody = arm.AddComponent<engine::RigidBody>();
  // Set by hand, so that the false expected further down can only come from the switch.
  armBody->SetKinematic(true);
  // The leg's body was among those found at the start. A frame passes, and the next switch has to
  // get by without it.
  engine::Destroy(Object("/Char/Hips/Leg"));
  Frames(1);
  Ragdoll().SetEnableRagdoll(true);
  EXPECT_FALSE(hand.activeSelf());
  EXPECT_FALSE(armBody->isKinematic);
  EXPECT_TRUE(armBody->useGravity);
  Ragdoll().SetEnableRagdoll(false);
  EXPECT_TRUE(hand.activeSelf());
  EXPECT_TRUE(armBody->isKinematic);
  // Taken out again: the next switch leaves it alone.
  hand.node().SetParent(nullptr);
  Ragdoll().SetEnableRagdoll(true);
  EXPECT_TRUE(hand.activeSelf());
  // Handle shows that the switch did run, so Hand2 staying visible means it was passed over.
  EXPECT_FALSE(Object("/Char/Handle").activeSelf());
}

TEST_F(RagdollTest, SceneActionsSwitchTheRagdoll) {
  Start(kCharacter);
  // Looks the actions up by their registered names and invokes them without arguments, so renaming
  // one breaks this test even if the method still works.
  const auto* type = engine::TypeRegistry::Instance().Find("RagdollController");
  // An assert rather than an expect, because the pointer is used on the next line.
  ASSERT_NE(type, nullptr);
  type->FindAction("EnableRagdoll")->invoke(Ragdoll(), {});
  EXPECT_FALSE(Anim().enabled());
  type->FindAction("DisableRagdoll")->invoke(Ragdoll(), {});
  EXPECT_TRUE(Anim().enabled());
  type->FindAction("SetFinishAnimation")->invoke(Ragdoll(), {});
  Frames(2);
  EXPECT_EQ(Anim().currentStateName(), "Dance");
}

TEST_F(RagdollTest, AMissingAnimatorOrSolverIsLoggedAndTheBodiesStillSwitch) {
  // Has to exist before Start, since the messages are logged while the character is loading and
  // starting.
  engine::LogCapture log;
  Start(R"({"name": "Char", "components": [{"type": "RagdollController"}], "children": [
             {"name": "Bone", "components": [{"type": "RigidBody"}, {"type": "SphereCollider"}]}]})");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no Animator"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no BipedIK"));
  Ragdoll().SetEnableRagdoll(true);
  // The body is switched both ways with neither component present, so the controller may not give
  // up early when one is missing.
  EXPECT_FALSE(Object("/Char/Bone").GetComponent<engine::RigidBody>()->isKinematic);
  Ragdoll().SetFinishAnimation();
  EXPECT_TRUE(Object("/Char/Bone").GetComponent<engine::RigidBody>()->isKinematic);
}

// --- success effects ---

class SuccessEffectTest : public control_test::ControlFixture {
 protected:
  // The text is spliced in right after the Event array, inside the component's braces. It must
  // therefore be empty or begin with a comma. Confetti starts inactive, so it can only show
  // through the event.
  void StartEffect(const std::string& fields) {
    Start(R"({"name": "Confetti", "active": false},
             {"name": "Effect", "components": [{"type": "EnableSceneObjectOnSuccessSignal",
               "Event": [{"target": "/Confetti", "type": "SceneObject", "action": "SetActive",
                          "arg": true}])" +
          fields + "}]}");
  }
  bool Shown() { return Object("/Confetti").activeSelf(); }
};

TEST_F(SuccessEffectTest, FiresOnlyOnAWinAfterItsDelay) {
  // A case with equal ends in RandomDelayValue makes the random delay exact: 0.25 to 0.25 is 15
  // frames at 60 per second.
  struct Case {
    const char* fields;
    bool win;
    int framesBefore;  // the event is still pending one frame before the delay ends
  };
  for (const Case& c :
       {Case{"", true, 60},  // Delay 1 s on construction
        Case{R"(, "Delay": 0.5)", true, 30},
        Case{R"(, "RandomDelay": true, "RandomDelayValue": [0.25, 0.25])", true, 15},
        Case{"", false, 60},
        Case{R"(, "RandomDelay": true, "RandomDelayValue": [0.25, 0.25])", false, 15}}) {
    SCOPED_TRACE(testing::Message() << c.fields << (c.win ? " win" : " loss"));
    StartEffect(c.fields);
    Bus().Fire(StateFinish{c.win});
    // Brackets the delay. For 0.5 s, 29 frames pass with nothing shown, and after 31 the object
    // must be visible, which leaves a frame of slack on either side.
    Frames(c.framesBefore - 1);
    EXPECT_FALSE(Shown());
    Frames(2);
    EXPECT_EQ(Shown(), c.win);
    // Two more seconds catch an event that comes late after a loss, or one that hides the object
    // again after a win.
    Frames(120);
    EXPECT_EQ(Shown(), c.win);
  }
}

// Holds for whichever value is drawn: 0.5 to 1 s is 30 to 60 frames, and the checks fall after 29
// and after 61.
TEST_F(SuccessEffectTest, RandomDelayStaysInItsRange) {
  StartEffect(R"(, "RandomDelay": true, "RandomDelayValue": [0.5, 1.0])");
  Bus().Fire(StateFinish{true});
  Frames(29);
  EXPECT_FALSE(Shown());
  Frames(32);
  EXPECT_TRUE(Shown());
}

// --- Bezier path ---

TEST(BezierPathMath, CubicCurveByRepeatedInterpolationWithClampedParameter) {
  const Vec3 p1(0, 0, 0), p2(0, 4, 0), p3(4, 4, 0), p4(4, 0, 8);
  struct Case {
    float t;
    Vec3 expected;
  };
  // Parameters outside 0 to 1 give the nearer end point. At 0.5 the weights are 1, 3, 3 and 1 over
  // 8, which makes (2, 3, 1) of these points.
  for (const Case& c : {Case{0.0f, p1}, Case{1.0f, p4}, Case{-1.0f, p1}, Case{2.0f, p4},
                        Case{0.5f, (p1 + 3.0f * p2 + 3.0f * p3 + p4) / 8.0f}}) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(glm::distance(BezierPath::BezierCurve(p1, p2, p3, p4, c.t), c.expected), 0.0f,
                1e-5f);
  }
}

// Neighbouring curves share a point, so n points give (n - 1) / 3 curves, rounded down: 6 points
// still give one, 7 give two. Left-over points are ignored.
TEST(BezierPathMath, OneCurveForEachCompleteGroupOfFourSharingEndPoints) {
  for (const auto& [points, curves] :
       std::vector<std::pair<int, std::size_t>>{{3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {10, 3}}) {
    SCOPED_TRACE(points);
    std::vector<Vec3> read;
    // Each point's x is its own index, so a wrong end point shows which one was taken.
    for (int i = 0; i < points; ++i) read.emplace_back(static_cast<float>(i), 0, 0);
    const auto lines = BezierPath::PreviewCurves(read);
    ASSERT_EQ(lines.size(), curves);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // One more point than there are samples, because both ends of the curve are included.
      ASSERT_EQ(lines[k].size(), 1u + BezierPath::kPreviewSamples);
      // Curve k runs from point 3k to point 3k + 3, where the next one begins: with 7 points, 0 to
      // 3 and 3 to 6.
      EXPECT_EQ(lines[k].front(), read[3 * k]);
      EXPECT_EQ(lines[k].back(), read[3 * k + 3]);
    }
  }
}

class BezierPathTest : public control_test::ControlFixture {};

TEST_F(BezierPathTest, RecordsTheChildrenWorldPositionsAtSyncStart) {
  // The parent's offset of 10 tells world positions from local ones, and NotAPoint checks that
  // only direct children count.
  Start(R"({"name": "Path", "transform": {"position": [10, 0, 0]},
            "components": [{"type": "BezierPath", "ob": "/Marker", "_t": 0.5}],
            "children": [{"name": "A", "transform": {"position": [0, 0, 0]}},
                         {"name": "B", "transform": {"position": [0, 4, 0]}},
                         {"name": "C", "transform": {"position": [4, 4, 0]}},
                         {"name": "D", "transform": {"position": [4, 0, 0]}, "children": [
                            {"name": "NotAPoint", "transform": {"position": [1, 1, 1]}}]}]},
           {"name": "Marker"})");
  auto& path = Component<BezierPath>("/Path");
  EXPECT_EQ(path.GetRead(), (std::vector<Vec3>{{10, 0, 0}, {10, 4, 0}, {14, 4, 0}, {14, 0, 0}}));
  EXPECT_EQ(Object("/Marker").node().position(), Vec3(0));  // the preview is for tools only
  path.UpdatePreview();
  // Halfway along, x is (10 + 3*10 + 3*14 + 14) / 8 = 12 and y is (0 + 3*4 + 3*4 + 0) / 8 = 3.
  EXPECT_NEAR(glm::distance(Object("/Marker").node().position(), Vec3(12, 3, 0)), 0.0f, 1e-5f);
}

}  // namespace
