/*
 * Plays the hint sequence of a level and a few small scene scripts. Hint records on the bus show,
 * hide or animate one hint object, and the second kind of record also brings up a continue button.
 * Pressing that button fires further records, which end the pause and hide the hint, so the tests
 * check the order of records as well as the final state. The scene script tests cover a chosen or
 * drawn pose, a timer in game time, and objects that follow the pointer or face the camera.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/button.h"
#include "framework/signal/signals.h"
#include "gameplay/scene_scripts.h"
#include "gameplay/trailer.h"
#include "tests/gameplay/control_fixture.h"

namespace {

using Project::Scripts::OnStartFirstTrailer;
using Project::Scripts::OnStartSecondTrailer;

// Shared by the hint and the figures: the hint tests use the ClickAnimation trigger, and the pose
// test reads the integer parameter, which starts at 0, a value no kept or drawn pose has.
constexpr const char* kHintAnimator = R"({
  "defaultState": "First",
  "parameters": {"pose": 0},
  "states": [{"name": "First", "loop": true}, {"name": "Second", "loop": true}],
  "transitions": [{"from": "Any", "to": "Second", "trigger": "ClickAnimation"}]})";

// The button is active in the scene text, so finding it hidden after the start shows that the view
// has hidden it.
constexpr const char* kHints = R"(
  {"name": "Hint", "components": [{"type": "Animator", "controller": "hint.animator.json"}]},
  {"name": "Hints", "components": [{"type": "Trailer", "_animator": "/Hint"}]},
  {"name": "Continue", "components": [{"type": "Button"}]},
  {"name": "View", "components": [{"type": "GameplayView", "_continueButton": "/Continue"}]})";

class TrailerTest : public control_test::ControlFixture {
 protected:
  TrailerTest() { WriteFile("hint.animator.json", kHintAnimator); }
  bool HintShown() { return Object("/Hint").activeSelf(); }
  bool ButtonShown() { return Object("/Continue").activeSelf(); }
  std::string HintState() { return Component<engine::Animator>("/Hint").currentStateName(); }
  void Continue() { Component<engine::Button>("/Continue").Press(); }
};

// Each step depends on the state the previous one left, so the order of the records is part of the
// test. One frame runs before a state name is read, because the animator takes its trigger when it
// advances.
TEST_F(TrailerTest, HintTimelineOfOneLevel) {
  Start(kHints);
  EXPECT_TRUE(HintShown());  // as the scene sets it
  EXPECT_FALSE(ButtonShown());

  Bus().Fire(OnStartFirstTrailer{true, false});  // the pause begins
  Frames(1);
  EXPECT_TRUE(HintShown());
  EXPECT_EQ(HintState(), "First");

  Bus().Fire(OnStartFirstTrailer{false, false});  // a handle is grabbed
  EXPECT_FALSE(HintShown());

  Bus().Fire(OnStartSecondTrailer{true});  // the hand first crosses the line
  Frames(1);
  EXPECT_TRUE(HintShown());
  EXPECT_EQ(HintState(), "Second");
  EXPECT_TRUE(ButtonShown());

  Bus().Fire(OnStartFirstTrailer{false, false});  // a later grab hides it again; the button stays
  EXPECT_FALSE(HintShown());
  EXPECT_TRUE(ButtonShown());

  Bus().Fire(OnStartSecondTrailer{true});  // a second line's first crossing plays it again
  Frames(1);
  EXPECT_TRUE(HintShown());
  EXPECT_EQ(HintState(), "Second");

  Continue();
  EXPECT_FALSE(HintShown());
  EXPECT_FALSE(ButtonShown());
}

TEST_F(TrailerTest, AFirstHintThatClickedFirstTimeLocksOutLaterFirstHints) {
  Start(kHints);
  // The second value is what locks; the first still applies to this record and hides the hint.
  // After that even a record with true is ignored, as the loop shows.
  Bus().Fire(OnStartFirstTrailer{false, true});  // takes effect one last time
  EXPECT_FALSE(HintShown());
  EXPECT_TRUE(Component<Project::Scripts::Trailer>("/Hints").ClickedOneTime);
  for (bool trigger : {true, false, true}) {
    Bus().Fire(OnStartFirstTrailer{trigger, false});
    EXPECT_FALSE(HintShown());
  }
  Bus().Fire(OnStartSecondTrailer{true});  // second hints still work
  EXPECT_TRUE(HintShown());
  // Second hints follow their own value in both directions and are not affected by the lock.
  Bus().Fire(OnStartSecondTrailer{false});
  EXPECT_FALSE(HintShown());
}

TEST_F(TrailerTest, ContinueEndsThePauseThenHidesTheHintAndLastlyTheButton) {
  Start(kHints);
  // The recorders are added before the first record is fired, and the names given here are what
  // fired lists in order of arrival.
  auto& slowMo = Record<OnEnterSlowMo>("slow-mo");
  auto& second = Record<OnStartSecondTrailer>("second hint");
  Bus().Fire(OnStartSecondTrailer{false});  // any value shows the button
  EXPECT_TRUE(ButtonShown());
  // Drops the record that was used to show the button, so that what follows belongs to the press
  // alone. The slow-motion list is not cleared, so its size of 1 below also shows that the hint
  // record caused none.
  fired.clear();
  second.clear();

  Continue();
  EXPECT_EQ(fired, (std::vector<std::string>{"slow-mo", "second hint"}));
  ASSERT_EQ(slowMo.size(), 1u);
  EXPECT_FALSE(slowMo[0].EnableSlowMo);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_FALSE(second[0].Trigger);
  // The press fires a second hint record, and any such record shows the button. The button
  // therefore has to be hidden after that record has been handled, or it would stay on screen.
  EXPECT_FALSE(ButtonShown());  // although the second record showed it again
  EXPECT_FALSE(HintShown());
}

TEST_F(TrailerTest, MissingHintAnimatorOrButtonIsLoggedAndTheRestStarts) {
  engine::LogCapture log;
  Start(R"({"name": "Hints", "components": [{"type": "Trailer"}]},
           {"name": "View", "components": [{"type": "GameplayView"}]},
           {"name": "Later", "components": [{"type": "DragableHandler"}]})");
  // The missing button is reported during the start, the missing animator once a hint record needs
  // it. That is why the record is fired between the two checks.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "_continueButton"));
  Bus().Fire(OnStartFirstTrailer{true, false});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "_animator"));
  Bus().Fire(OnStartSecondTrailer{true});
  // The start batch went on past the broken view.
  Bus().Fire(OnEnterSlowMo{true});
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "start batch stopped"));
}

// --- small scene scripts ---

class SceneScriptsTest : public control_test::ControlFixture {
 protected:
  SceneScriptsTest() { WriteFile("figure.animator.json", kHintAnimator); }
};

TEST_F(SceneScriptsTest, PosesKeepsAValidSceneValueAndDrawsOtherwise) {
  struct Case {
    int scene;
    bool kept;
  };
  // Scene values from 1 to 12 are kept, while drawn ones lie between 1 and 11, so 12 can come from
  // the scene but not from a draw. 0 and 13 sit just outside the valid range.
  for (const Case& c : {Case{12, true}, Case{1, true}, Case{7, true}, Case{0, false},
                        Case{-3, false}, Case{13, false}, Case{100, false}}) {
    SCOPED_TRACE(c.scene);
    for (int run = 0; run < 8; ++run) {
      // Eight different seeds try several draws for each invalid value; a single draw could land
      // in the range by luck.
      engine::Random::InitState(static_cast<std::uint64_t>(run));
      Start(R"({"name": "Figure", "components": [
                 {"type": "Animator", "controller": "figure.animator.json"},
                 {"type": "poses", "pose": )" +
            std::to_string(c.scene) + "}]}");
      const int pose = Component<Project::Scripts::poses>("/Figure").pose;
      if (c.kept) {
        EXPECT_EQ(pose, c.scene);
      } else {
        EXPECT_GE(pose, 1);
        EXPECT_LE(pose, 11);
      }
      // The value also has to reach the animator's parameter, whether it was kept or drawn.
      EXPECT_EQ(Component<engine::Animator>("/Figure").GetInteger("pose"), pose);
    }
  }
}

TEST_F(SceneScriptsTest, RagDollCountsGameTimeSoAPauseKeepsItsAnimator) {
  Start(R"({"name": "Figure", "components": [
             {"type": "Animator", "controller": "figure.animator.json"}, {"type": "RagDoll"}]})");
  auto& ragDoll = Component<Project::Scripts::RagDoll>("/Figure");
  EXPECT_GE(ragDoll.time, 1.0f);
  EXPECT_LE(ragDoll.time, 4.0f);
  engine::Time::SetTimeScale(0.0f);
  // The start may already have counted some time, so the pause is compared with this value and not
  // with zero.
  const float counted = ragDoll.counter;
  Frames(300);
  EXPECT_EQ(ragDoll.counter, counted);
  EXPECT_TRUE(Component<engine::Animator>("/Figure").enabled());

  engine::Time::SetTimeScale(1.0f);
  // Runs to about two frames before the limit. With a time of 2.5 and nothing counted yet this is
  // 148 frames, and the 4 frames below make 152, just past the 150 needed.
  Frames(static_cast<int>((ragDoll.time - counted) * 60.0f) - 2);
  EXPECT_TRUE(Component<engine::Animator>("/Figure").enabled());
  Frames(4);
  EXPECT_FALSE(Component<engine::Animator>("/Figure").enabled());
  Component<engine::Animator>("/Figure").SetEnabled(true);  // switched off again every frame
  Frames(1);
  EXPECT_FALSE(Component<engine::Animator>("/Figure").enabled());
}

TEST_F(SceneScriptsTest, CursorHidesAndFollowsThePointerAndFacesTurnToTheCamera) {
  // The last object has a ShowCursor without a cursor; it shares the start and the frame with the
  // others, which still have to work beside it.
  Start(R"({"name": "Camera", "tag": "MainCamera", "transform": {"position": [0, 5, -10]},
            "components": [{"type": "Camera"}]},
           {"name": "Cursor"},
           {"name": "Pointer", "components": [{"type": "ShowCursor", "_cursor": "/Cursor"}]},
           {"name": "Face", "transform": {"position": [3, 0, 0]},
            "components": [{"type": "ZeroPosition"}]},
           {"name": "NoCursor", "components": [{"type": "ShowCursor"}]})");
  EXPECT_FALSE(Object("/Cursor").activeSelf());
  input().PointerMove(engine::Vec2(120, 340));
  Frames(1);
  // Pointer coordinates are used unchanged as the position, with z at 0.
  EXPECT_EQ(Object("/Cursor").node().position(), engine::Vec3(120, 340, 0));

  const engine::Vec3 toCamera = glm::normalize(engine::Vec3(0, 5, -10) - engine::Vec3(3, 0, 0));
  // Both vectors have length 1, so a dot product of 1 means that the face looks straight at the
  // camera, along (-3, 5, -10).
  EXPECT_NEAR(glm::dot(Object("/Face").node().forward(), toCamera), 1.0f, 1e-5f);
}

}  // namespace
