/*
 * Drives a level with bus signals and checks what it fires in return: a first step at once, a
 * throw step after a wait, then a finish animation. A StateFinish record cuts that sequence short
 * and is followed by a result, while a sequence that runs out of time ends without one. The waits
 * count game time, so the tests use GameSeconds where a wait should advance and Frames where time
 * may be stopped. Each test loads a level and runs one frame before it acts on it.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/timeline.h"
#include "engine/core/log.h"
#include "engine/ik/biped_ik.h"
#include "gameplay/ball_controller.h"
#include "gameplay/player.h"
#include "gameplay/state_controller.h"
#include "tests/gameplay/catch_fixture.h"

namespace gameplay_test {
namespace {

using Project::Scripts::Player;
using Project::Scripts::StateController;

// Both transitions leave from any state, so the current state's name tells which trigger arrived.
// The trigger called Left leads to Throwing.
constexpr const char* kCharacterAnimator = R"({
  "defaultState": "Idle",
  "states": [{"name": "Idle", "loop": true}, {"name": "Throwing", "loop": true},
             {"name": "Dance", "loop": true}],
  "transitions": [{"from": "Any", "to": "Throwing", "trigger": "Left"},
                  {"from": "Any", "to": "Dance", "trigger": "Dance"}]})";

// A level without balls: a controller, its intro director and a character that can pause time.
std::string ControllerLevel(float waitBeforeThrow = 0.5f, float timeToFinish = 2.0f) {
  // The text is a list of objects without surrounding brackets, so a test can append more after a
  // comma. The solver's weight starts at 0 with a target of 1, which makes a started blend visible
  // as soon as the weight rises.
  return R"({"name": "Level", "components": [{"type": "StateController", "_waitBeforeThrow": )" +
         std::to_string(waitBeforeThrow) + R"(, "_timeToFinish": )" + std::to_string(timeToFinish) +
         R"(,
      "MainCharacterAnimation": "/Character", "RagdollController": "/Character",
      "Director": "/Director",
      "Appear": "intro.timeline.json"}]},
    {"name": "Director", "components": [{"type": "TimelineDirector"}]},
    {"name": "Character", "components": [
      {"type": "Animator", "controller": "character.animator.json"}, {"type": "Player"},
      {"type": "BipedIK", "IKPositionWeight": 0},
      {"type": "IkModifier", "_targetIkWeight": 1, "_seconds": 1},
      {"type": "RagdollController"}]})";
}

class StateTest : public CatchFixture {
 protected:
  StateTest() {
    WriteFile("character.animator.json", kCharacterAnimator);
    // Ten seconds outlasts the wait for a finish in these tests, so a director found disabled was
    // switched off and did not just run out.
    WriteFile("intro.timeline.json", R"({"duration": 10})");
  }
  StateController& Controller() { return Component<StateController>("/Level"); }
  engine::TimelineDirector& Director() { return Component<engine::TimelineDirector>("/Director"); }
  void StartLevel() { Bus().Fire(OnStartLevel{}); }
};

// With no balls in the level none is left uncaught, so the check counts as a win. No frame runs
// after the call, so the finish and the haptic both have to come from inside it.
TEST_F(StateTest, WithoutBallsTheCatchCheckWinsAtOnceBeforeTheHaptic) {
  LoadLevel(ControllerLevel());
  Frames(1);
  Controller().CheckIfCaughtAllBalls();
  ASSERT_EQ(heard.finishes.size(), 1u);
  EXPECT_TRUE(heard.finishes[0].record.IsWin);
  EXPECT_EQ(heard.hapticsAtFinish, 0u);  // subscribers first
  ASSERT_EQ(haptics->played.size(), 1u);
  EXPECT_EQ(haptics->played[0].type, engine::HapticType::LightImpact);
}

TEST_F(StateTest, GameLoopWakesEnemiesThenThrowsAfterTheWaitInGameTime) {
  LoadLevel(ControllerLevel(0.5f, 2.0f));
  Frames(1);
  StartLevel();
  // The director and the first step are checked with no frame in between, so both must start while
  // the signal is being handled.
  EXPECT_TRUE(Director().playing());
  ASSERT_EQ(heard.step1.size(), 1u);
  EXPECT_TRUE(heard.step2.empty());
  // The checks at 0.45 s and 0.55 s bracket the 0.5 s wait.
  GameSeconds(0.45f);
  EXPECT_TRUE(heard.step2.empty());
  EXPECT_EQ(Component<engine::Animator>("/Character").currentStateName(), "Idle");
  const auto& ik = Component<engine::BipedIK>("/Character");
  EXPECT_EQ(ik.IKPositionWeight, 0.0f);
  GameSeconds(0.1f);
  ASSERT_EQ(heard.step2.size(), 1u);
  Frames(1);  // the animator takes the trigger on its next advance
  EXPECT_EQ(Component<engine::Animator>("/Character").currentStateName(), "Throwing");
  EXPECT_GT(ik.IKPositionWeight, 0.0f);  // the hands start reaching for their targets
}

struct DecisionCase {
  const char* name;
  bool isWin;
};

// Printed by name, so a case is listed the same in every build.
void PrintTo(const DecisionCase& c, std::ostream* os) {
  *os << c.name;
}

// Runs the same body for a win and a loss, because only the IsWin flag of the result may differ.
class Decision : public StateTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decision, PlaysTheSameFinishAndSendsTheResultTwoSecondsLater) {
  LoadLevel(ControllerLevel());
  Frames(1);
  StartLevel();
  // Five frames are well inside the 0.5 s wait, so the throw step is still pending when the
  // decision comes.
  Frames(5);
  // Time is stopped on purpose: the decision has to set the scale back to 1 itself, or the waits
  // that follow, counted in game time, would never end.
  engine::Time::SetTimeScale(0.0f);
  Bus().Fire(StateFinish{GetParam().isWin});
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  EXPECT_FALSE(Director().enabled());
  ASSERT_EQ(heard.finishAnimations.size(), 1u);
  EXPECT_EQ(heard.finishAnimations[0].record.Delay, 3.0f);

  // Together with the next step this brackets the result: nothing at 1.9 s, one record at 2.05 s.
  GameSeconds(1.9f);
  EXPECT_TRUE(heard.results.empty());
  GameSeconds(0.15f);
  ASSERT_EQ(heard.results.size(), 1u);
  EXPECT_EQ(heard.results[0].record.IsWin, GetParam().isWin);
  EXPECT_EQ(heard.results[0].record.AmountOfPoints, 0);
  EXPECT_FALSE(heard.results[0].record.ShowPoints);

  // Ragdoll from the decision on; 3 s after it the character stands up and dances, won or lost.
  auto& animator = Component<engine::Animator>("/Character");
  // Brings the time since the decision to 2.9 s, just before the character gets up. The 0.1 s
  // after it reaches the 3 s given as Delay.
  GameSeconds(0.85f);
  EXPECT_FALSE(animator.enabled());
  GameSeconds(0.1f);
  EXPECT_TRUE(animator.enabled());
  EXPECT_EQ(animator.currentStateName(), "Dance");

  // The decision stopped the game loop: its throw step never comes.
  GameSeconds(3.0f);
  EXPECT_TRUE(heard.step2.empty());
  // The finish that the loop plays when time runs out must not follow either, so the count stays
  // at one.
  EXPECT_EQ(heard.finishAnimations.size(), 1u);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Decision,
                         ::testing::Values(DecisionCase{"Win", true}, DecisionCase{"Loss", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, NoDecisionInTimePlaysTheFinishWithoutAResultAndSaysSo) {
  LoadLevel(ControllerLevel(0.5f, 2.0f) + R"(,
    {"name": "Caught", "components": [{"type": "BallController"}]},
    {"name": "Lost", "components": [{"type": "BallController"}]})");
  Frames(1);
  // Set directly, without a catch signal, so that one ball counts as decided while the level as a
  // whole is not.
  Component<Project::Scripts::BallController>("/Caught")._wasCaught = true;
  // Opened after loading, so the warning count covers only what is logged from the start of the
  // level.
  engine::LogCapture log;
  StartLevel();
  // The loop ends at 0.5 + 2 = 2.5 s; the checks at 2.45 s and 2.55 s lie on either side.
  GameSeconds(2.45f);
  EXPECT_TRUE(heard.finishAnimations.empty());
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
  GameSeconds(0.1f);
  ASSERT_EQ(heard.finishAnimations.size(), 1u);
  // One warning, naming the level and only the ball nothing decided.
  ASSERT_EQ(log.Count(engine::LogLevel::Warning), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "level 'Level'"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "'/Lost'"));
  EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "/Caught"));
  EXPECT_FALSE(Director().enabled());
  // Long enough for a delayed result to have arrived if this ending sent one.
  GameSeconds(5.0f);
  EXPECT_TRUE(heard.finishes.empty());
  EXPECT_TRUE(heard.results.empty());
}

// A later decision does not cancel the earlier result. The first is due 2 s after the start and
// the second at 3 s, so by 3.1 s both have come, in the order they were decided.
TEST_F(StateTest, SecondDecisionReplaysTheFinishAndSendsASecondResult) {
  LoadLevel(ControllerLevel());
  Frames(1);
  StartLevel();
  Bus().Fire(StateFinish{true});
  GameSeconds(1.0f);
  Bus().Fire(StateFinish{false});
  EXPECT_EQ(heard.finishAnimations.size(), 2u);
  GameSeconds(2.1f);
  ASSERT_EQ(heard.results.size(), 2u);
  EXPECT_TRUE(heard.results[0].record.IsWin);
  EXPECT_FALSE(heard.results[1].record.IsWin);
}

TEST_F(StateTest, SlowMotionPauseDoesNotUseUpTheFinishWait) {
  LoadLevel(ControllerLevel(0.5f, 2.0f));
  Frames(1);
  StartLevel();
  GameSeconds(1.0f);  // 0.5 s into the 2 s wait
  Component<Player>("/Character").EnterSlowMo();
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  Frames(600);  // ten real seconds of dragging
  EXPECT_TRUE(heard.finishAnimations.empty());
  Bus().Fire(OnEnterSlowMo{false});
  // The ramp lets about 0.6 s of game time through, which brings the wait to about 1.1 of its 2 s.
  // The 1.6 s that follow then carry it past the end.
  Frames(60);  // the ramp back to normal time
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  EXPECT_TRUE(heard.finishAnimations.empty());
  GameSeconds(1.6f);
  EXPECT_EQ(heard.finishAnimations.size(), 1u);
}

TEST_F(StateTest, SlowMotionStopsTimeShowsTheHintAndRampsBackOneFixedStepPerFrame) {
  LoadLevel(ControllerLevel());
  Frames(1);
  Player& player = Component<Player>("/Character");
  player.EnterSlowMo();
  player.EnterSlowMo();  // twice: still stopped, the hint fired twice
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  ASSERT_EQ(heard.firstHints.size(), 2u);
  EXPECT_TRUE(heard.firstHints[1].record.Trigger);
  EXPECT_FALSE(heard.firstHints[1].record.ClickedFirstTime);
  // The scale stays at zero until the leaving signal is fired; frames alone do not start the ramp.
  Frames(3);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);

  Bus().Fire(OnEnterSlowMo{false});
  // Built up by the same single-precision additions as the ramp, so the values can be compared
  // exactly. Multiplying the step number by 0.02 could round differently.
  float expected = 0.0f;
  for (int step = 1; step <= 51; ++step) {
    expected += 0.02f;
    // Checked before the frame runs, so the first step has to be taken while the signal is
    // handled.
    ASSERT_EQ(engine::Time::timeScale(), expected) << "step " << step;
    Frames(1);
  }
  EXPECT_GT(expected, 1.0f);  // single-precision sums stay below 1 for 50 steps
  // The 51st step leaves the scale slightly above 1 for one frame, and the next frame sets it to
  // exactly 1.
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  Frames(3);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(StateTest, KillAllStatesEndsTheGameLoopAndRestoresTime) {
  LoadLevel(ControllerLevel(0.5f, 2.0f));
  Frames(1);
  StartLevel();
  // Any scale other than 1 would do; it shows that the call restores normal time.
  engine::Time::SetTimeScale(0.5f);
  Controller().KillAllStates();
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  // Goes beyond the 2.5 s at which the loop would have ended, so neither the throw nor the finish
  // is still to come.
  GameSeconds(4.0f);
  EXPECT_TRUE(heard.step2.empty());
  EXPECT_TRUE(heard.finishAnimations.empty());
}

}  // namespace
}  // namespace gameplay_test
