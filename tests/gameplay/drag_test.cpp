#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ik/biped_ik.h"
#include "engine/render/camera.h"
#include "framework/signal/signals.h"
#include "gameplay/dragable_handler.h"
#include "gameplay/handle_look.h"
#include "gameplay/ik_modifier.h"
#include "gameplay/movable_on_mouse.h"
#include "tests/gameplay/control_fixture.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using FinishSignal = Template::Scripts::Signal::Records::FinishLevelHandler::FinishSignal;

constexpr Vec2 kCenter{270.0f, 480.0f};  // of the 540×960 test screen

// A camera looking along +Z at two handles on its axis: "Far" comes first in the scene, "Near"
// is hit first by a ray from the camera.
std::string DragScene(const std::string& dragFields = "") {
  // The drag fields are spliced in after the component's type, so they must be empty or start with
  // a comma. Each handle moves its own target, which shows afterwards which of the two was
  // grabbed.
  return R"(
    {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
     "components": [{"type": "Camera"}]},
    {"name": "CameraRig", "components": [{"type": "CameraHandler"}]},
    {"name": "TargetFar"}, {"name": "TargetNear"},
    {"name": "Far", "transform": {"position": [0, 0, 3]}, "components": [
      {"type": "BoxCollider", "size": [1, 1, 1]},
      {"type": "MovableOnMouse", "_ikObject": "/TargetFar"}]},
    {"name": "Near", "transform": {"position": [0, 0, 0]}, "components": [
      {"type": "BoxCollider", "size": [1, 1, 1]},
      {"type": "MovableOnMouse", "_ikObject": "/TargetNear"}]},
    {"name": "Drag", "components": [{"type": "DragableHandler")" +
         dragFields + "}]}";
}

class DragTest : public control_test::ControlFixture {
 protected:
  // Each pointer helper queues one event and runs one frame, so the components see press, move and
  // release in separate frames.
  void Press(Vec2 at) {
    input().PointerDown(at);
    Frames(1);
  }
  void Move(Vec2 at) {
    input().PointerMove(at);
    Frames(1);
  }
  void Release(Vec2 at) {
    input().PointerUp(at);
    Frames(1);
  }
  Vec3 Near() { return Object("/TargetNear").node().position(); }
  Vec3 Far() { return Object("/TargetFar").node().position(); }
  void ExpectNear(Vec3 expected) {
    EXPECT_NEAR(Near().x, expected.x, 1e-4f);
    EXPECT_NEAR(Near().y, expected.y, 1e-4f);
    EXPECT_NEAR(Near().z, expected.z, 1e-4f);
  }
};

TEST_F(DragTest, DragMovesTheTargetByPowerTimesNormalisedPointerTravel) {
  struct Case {
    const char* fields;
    Vec2 travel;  // pixels
    Vec3 moved;
  };
  // Travel is divided by the screen size and multiplied by the power: 54 / 540 * 50 = 5 and 96 /
  // 960 * 50 = 5. In the second case 108 / 540 * 10 = 2 and -192 / 960 * 10 = -2.
  for (const Case& c : {Case{"", {54, 96}, {5, 5, 0}},  // 50 per screen width or height
                        Case{R"(, "PowerToDrag": 10)", {108, -192}, {2, -2, 0}}}) {
    SCOPED_TRACE(c.fields);
    Start(DragScene(c.fields));
    // Recording subscribes on the bus of the running scene, so it has to follow Start, and it has
    // to come before the press whose hint it should keep.
    auto& hints = Record<Project::Scripts::OnStartFirstTrailer>();
    // Handles are hidden after the start frame and a hidden handle cannot be hit, so this record
    // has to come before any press.
    Bus().Fire(OnEnterSlowMo{true});

    Press(kCenter);
    ExpectNear(Vec3(0));  // the press frame reads the position it stored
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_FALSE(hints[0].Trigger);
    EXPECT_FALSE(hints[0].ClickedFirstTime);

    Move(kCenter + c.travel);
    ExpectNear(c.moved);
    // The target's place follows from the total travel since the press. Adding that travel again
    // in each frame would push the target on while the pointer rests.
    Frames(3);  // held still: no drift
    ExpectNear(c.moved);
    EXPECT_EQ(Far(), Vec3(0));
  }
}

TEST_F(DragTest, ReleaseAndPressAgainContinuesFromWhereTheTargetIs) {
  Start(DragScene());
  auto& hints = Record<Project::Scripts::OnStartFirstTrailer>();
  Bus().Fire(OnEnterSlowMo{false});
  Press(kCenter);
  Move(kCenter + Vec2(54, 96));
  Release(kCenter + Vec2(54, 96));
  Move(kCenter);  // not held: nothing moves
  ExpectNear(Vec3(5, 5, 0));

  Press(kCenter);
  // The second grab starts from (5, 5, 0), and -27 / 540 * 50 = -2.5 gives x = 2.5. Starting from
  // the target's original place would give -2.5 instead.
  Move(kCenter + Vec2(-27, 0));
  ExpectNear(Vec3(2.5f, 5, 0));
  EXPECT_EQ(hints.size(), 2u);  // every grab hides the first hint again
  EXPECT_TRUE(Component<Project::Scripts::DragableHandler>("/Drag")._isDrag);
}

TEST_F(DragTest, APressThatHitsNoHandleDragsNothing) {
  Start(DragScene());
  auto& hints = Record<Project::Scripts::OnStartFirstTrailer>();
  Bus().Fire(OnEnterSlowMo{true});
  // A successful grab comes first, so that a handle still remembered from it would be dragged by
  // the miss that follows.
  Press(kCenter);
  Release(kCenter);

  Press(Vec2(20, 20));  // beside both handles
  Move(Vec2(300, 300));
  EXPECT_FALSE(Component<Project::Scripts::DragableHandler>("/Drag")._isDrag);
  EXPECT_EQ(hints.size(), 1u);
  ExpectNear(Vec3(0));
  EXPECT_EQ(Far(), Vec3(0));
}

// Far comes first in the scene but Near is closer to the camera, so picking by scene order instead
// of by distance along the ray would move the wrong target.
TEST_F(DragTest, TheFirstHitOfThePressSelectsWhateverTheHandleOrder) {
  Start(DragScene());
  Bus().Fire(OnEnterSlowMo{true});
  Press(kCenter);
  Move(kCenter + Vec2(54, 0));
  ExpectNear(Vec3(5, 0, 0));
  EXPECT_EQ(Far(), Vec3(0));
}

// The handles are collected and hidden within the first frame. After that the records alone switch
// them, and the change is expected as soon as Fire returns, with no frame in between.
TEST_F(DragTest, HandlesHideAfterTheStartBatchShowForThePauseAndHideAtTheFinish) {
  Start(DragScene());
  const auto shown = [&] {
    return std::vector<bool>{Object("/Far").activeSelf(), Object("/Near").activeSelf()};
  };
  using Shown = std::vector<bool>;
  EXPECT_EQ(Component<Project::Scripts::DragableHandler>("/Drag").elements.size(), 2u);
  EXPECT_EQ(shown(), (Shown{false, false}));

  Press(kCenter);  // hidden handles take no part in the ray
  Move(kCenter + Vec2(54, 96));
  ExpectNear(Vec3(0));
  Release(kCenter);

  // Each round hides the handles first, so the second round proves that a record carrying true
  // shows them too and does not merely leave them visible.
  for (bool enable : {false, true}) {  // shown whatever the record says
    Bus().Fire(FinishSignal{});
    EXPECT_EQ(shown(), (Shown{false, false}));
    Bus().Fire(OnEnterSlowMo{enable});
    EXPECT_EQ(shown(), (Shown{true, true}));
  }
  Bus().Fire(FinishSignal{true, 0, false});
  EXPECT_EQ(shown(), (Shown{false, false}));
}

TEST_F(DragTest, MissingReferencesAreLoggedNotFollowed) {
  // Capturing starts before the scene loads, so errors logged while it starts are kept as well.
  engine::LogCapture log;
  Start(R"({"name": "Handle", "components": [{"type": "BoxCollider"}, {"type": "MovableOnMouse"}]},
           {"name": "Drag", "components": [{"type": "DragableHandler"}]})");
  // The handle is already hidden by now, but a direct call still reaches the component and its
  // missing target.
  Object("/Handle").GetComponent<Project::Scripts::MovableOnMouse>()->MoveIkObject(Vec3(1));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "_ikObject"));

  Bus().Fire(OnEnterSlowMo{true});
  Press(kCenter);  // no camera handler in the scene: logged by the frame, which goes on
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "_cameraHandler"));
  Move(kCenter + Vec2(10, 10));
  EXPECT_FALSE(Component<Project::Scripts::DragableHandler>("/Drag")._isDrag);
}

// --- IK master weight ramp ---

class IkRampTest : public control_test::ControlFixture {
 protected:
  // Both components sit on the same object, with the ramp's start weight written into the BipedIK
  // itself.
  void StartCharacter(float weight, float target, float seconds) {
    Start(R"({"name": "Char", "components": [{"type": "BipedIK", "IKPositionWeight": )" +
          std::to_string(weight) + R"(}, {"type": "IkModifier", "_targetIkWeight": )" +
          std::to_string(target) + R"(, "_seconds": )" + std::to_string(seconds) + "}]}");
  }
  engine::BipedIK& Ik() { return Component<engine::BipedIK>("/Char"); }
  Project::Scripts::IkModifier& Modifier() {
    return Component<Project::Scripts::IkModifier>("/Char");
  }
};

TEST_F(IkRampTest, RaisesTheWeightInSecondsTimesSixtyFramesWhateverTheTimeScale) {
  struct Case {
    float from, to, seconds, timeScale;
    int steps;
  };
  // A ramp of 0.5 s takes 0.5 * 60 = 30 steps of 1/30 each. The case with time scale 0 must take
  // just as many, since the steps follow frames and not game time.
  for (const Case& c : {Case{0.0f, 1.0f, 0.5f, 1.0f, 30}, Case{0.0f, 1.0f, 0.5f, 0.0f, 30},
                        // 16/15 s makes a step of exactly 2^-7, so no rounding adds a step
                        Case{0.25f, 0.75f, 16.0f / 15.0f, 1.0f, 64}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " in " << c.seconds
                                    << " s at time scale " << c.timeScale);
    StartCharacter(c.from, c.to, c.seconds);
    engine::Time::SetTimeScale(c.timeScale);
    Modifier().ChangeIkWeight();  // the first step comes at once
    // Starts at 1 for the step already made by the call above; the loop counts the frames in which
    // the weight changed.
    int steps = 1;
    float last = Ik().IKPositionWeight;
    // Runs for twice the expected number of frames, so a ramp that failed to stop at its target
    // would show up as extra steps.
    for (int frame = 0; frame < c.steps * 2; ++frame) {
      Frames(1);
      if (Ik().IKPositionWeight != last) ++steps;
      last = Ik().IKPositionWeight;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_GE(last, c.to);
    EXPECT_LT(last, c.to + (c.to - c.from) / (c.seconds * 60.0f));  // within one step
    // The time scale is global, so it is put back before the next case or test.
    engine::Time::SetTimeScale(1.0f);
  }
}

TEST_F(IkRampTest, LeavesTheWeightAloneWhenThereIsNothingToRaise) {
  struct Case {
    float from, to, seconds;
  };
  // Target 0 means "leave it"; a target below the weight only raises; no ramp length refuses.
  for (const Case& c : {Case{0.3f, 0.0f, 1.0f}, Case{0.8f, 0.5f, 1.0f}, Case{0.8f, 0.8f, 1.0f},
                        Case{0.0f, 1.0f, 0.0f}, Case{0.0f, 1.0f, -1.0f}}) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " in " << c.seconds << " s");
    StartCharacter(c.from, c.to, c.seconds);
    Modifier().ChangeIkWeight();
    // The longest ramp here would take 60 frames, so 90 are enough to reveal a late change.
    Frames(90);
    EXPECT_FLOAT_EQ(Ik().IKPositionWeight, c.from);
  }
}

}  // namespace

namespace {

// An arm one metre long hanging from the origin, its target with a drag handle in reach, seen by
// a camera looking along +Z.
std::string ArmScene() {
  return R"(
    {"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
     "components": [{"type": "Camera"}]},
    {"name": "CameraRig", "components": [{"type": "CameraHandler"}]},
    {"name": "Body", "components": [{"type": "BipedIK", "IKPositionWeight": 1,
        "rightUpperArm": "/Body/Upper", "rightForearm": "/Body/Upper/Fore",
        "rightHand": "/Body/Upper/Fore/Hand", "rightHandTarget": "/Target"}],
     "children": [{"name": "Upper", "children": [
       {"name": "Fore", "transform": {"position": [0, -0.5, 0]}, "children": [
         {"name": "Hand", "transform": {"position": [0, -0.5, 0]}}]}]}]},
    {"name": "Target", "transform": {"position": [0.5, -0.5, 0]}, "children": [
      {"name": "Handle", "transform": {"scale": 0.4}, "components": [
        {"type": "SphereCollider", "radius": 0.5, "isTrigger": true},
        {"type": "MeshRenderer", "mesh": "Sphere", "color": [0.2, 0.4, 1, 1]},
        {"type": "MovableOnMouse", "_ikObject": "/Target"},
        {"type": "HandleLook", "_hand": "/Body/Upper/Fore/Hand", "_line": "/Target/Handle/Reach"}],
       "children": [{"name": "Reach", "active": false,
                     "components": [{"type": "MeshRenderer", "mesh": "Cylinder"}]}]}]},
    {"name": "Drag", "components": [{"type": "DragableHandler"}]})";
}

// The hand follows its handle as far as the arm reaches and stops there; past that a faint line
// joins the hand to the handle, and the held handle is shown larger until it is let go.
TEST_F(DragTest, HandStopsAtArmsReachAndALineShowsTheHandleWentOn) {
  Start(ArmScene());
  Bus().Fire(OnEnterSlowMo{true});
  Frames(1);
  engine::SceneObject& handle = Object("/Target/Handle");
  engine::SceneObject& reach = Object("/Target/Handle/Reach");
  auto& look = Component<Project::Scripts::HandleLook>("/Target/Handle");
  const engine::Node& hand = Object("/Body/Upper/Fore/Hand").node();
  EXPECT_LT(glm::distance(hand.position(), handle.node().position()), 1e-3f);
  EXPECT_FALSE(reach.activeSelf());

  const Vec3 at = engine::Camera::main()->WorldToScreenPoint(handle.node().position());
  const Vec2 press(at.x, at.y);
  Press(press);
  EXPECT_TRUE(look.grabbed());
  EXPECT_NEAR(handle.node().localScale().x, 0.4f * look.kGrabbedScale, 1e-5f);

  // 2 m to the right: 2 / 50 of the screen's width.
  Move(press + Vec2(2.0f / 50.0f * 540.0f, 0.0f));
  Frames(1);
  const Vec3 target = Object("/Target").node().position();
  EXPECT_NEAR(target.x, 2.5f, 1e-3f);
  EXPECT_NEAR(glm::length(hand.position()), 1.0f, 1e-3f) << "the arm is straight";
  EXPECT_NEAR(glm::dot(glm::normalize(hand.position()), glm::normalize(target)), 1.0f, 1e-4f);
  EXPECT_TRUE(look.handLeftBehind());
  ASSERT_TRUE(reach.activeSelf());
  // The line runs from the hand to the handle: its middle halfway, its length the gap.
  const Vec3 middle = (hand.position() + handle.node().position()) * 0.5f;
  EXPECT_LT(glm::distance(reach.node().position(), middle), 1e-3f);
  EXPECT_NEAR(reach.node().lossyScale().y * 2.0f,
              glm::distance(hand.position(), handle.node().position()), 1e-3f);

  Release(press + Vec2(2.0f / 50.0f * 540.0f, 0.0f));
  EXPECT_FALSE(look.grabbed());
  EXPECT_NEAR(handle.node().localScale().x, 0.4f, 1e-5f);

  // Back within reach: the hand is on its handle again and the line goes.
  const Vec3 now = engine::Camera::main()->WorldToScreenPoint(handle.node().position());
  Press(Vec2(now.x, now.y));
  EXPECT_TRUE(look.grabbed());
  Move(Vec2(now.x, now.y) - Vec2(2.0f / 50.0f * 540.0f, 0.0f));
  Frames(1);
  EXPECT_NEAR(Object("/Target").node().position().x, 0.5f, 1e-3f);
  EXPECT_LT(glm::distance(hand.position(), handle.node().position()), 1e-3f);
  EXPECT_FALSE(reach.activeSelf());
}

}  // namespace
