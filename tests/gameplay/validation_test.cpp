/*
 * Checks that level validation reports a designer's mistake with exactly one warning and says
 * nothing about a sound level. LevelWith builds the level's JSON, swapping in one faulty piece for
 * the chosen Flaw, and the fixture writes the timelines it names. The test writes that level to
 * disk, validates the file and drops the injection warnings. What remains is compared with the
 * text in the FlawCase.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/gameplay/catch_fixture.h"

namespace gameplay_test {
namespace {

// One designer's mistake at a time, on an otherwise sound level.
enum class Flaw {
  // Matches no pick call, so the level keeps its good text throughout.
  None,
  GoalWithoutCollider,
  // The wait drops from 3 to 1.2 while DurationOfBall stays 1.5.
  ShortFinishWait,
  SolidBall,
  DynamicBall,
  UntaggedCharacterCollider,
  HandleWithoutTarget,
  // Appear names a timeline without markers, so the Pause signal is never sent.
  NoPauseMarker,
  // The marker stays, but its receiver calls KillAllStates in place of EnterSlowMo, so the same
  // warning is expected as for a missing marker.
  PauseMarkerCallsSomethingElse,
  ZeroPredictionScale,
  TwoStateControllers,
  HandWithoutTransform,
  HandleTaggedPlayer
};

// Each flaw other than None is used in exactly one pick call, which keeps the mistakes apart.
// Commas belong to the optional pieces: the goal's collider carries the comma after it and the
// second hand the comma before it, so the JSON stays valid whether or not the piece is there.
std::string LevelWith(Flaw f) {
  auto pick = [f](Flaw when, const char* bad, const char* good) {
    return std::string(f == when ? bad : good);
  };
  return Level(
      R"({"name": "Level", "components": [{"type": "StateController", "_waitBeforeThrow": 1,
        "_timeToFinish": )" +
      pick(Flaw::ShortFinishWait, "1.2", "3") + R"(, "Director": "/Director", "Appear": )" +
      pick(Flaw::NoPauseMarker, R"("silent.timeline.json")", R"("intro.timeline.json")") +
      R"(}]},
      )" +
      pick(Flaw::TwoStateControllers, R"({"name": "Level2", "components": [
        {"type": "StateController", "_waitBeforeThrow": 1, "_timeToFinish": 3,
         "Director": "/Director", "Appear": "intro.timeline.json"}]},)",
           "") +
      R"(
      {"name": "Director", "components": [{"type": "TimelineDirector"},
        {"type": "SignalReceiver", "signal": "Pause", "reaction": [)" +
      pick(Flaw::PauseMarkerCallsSomethingElse,
           R"({"target": "/Level", "type": "StateController", "action": "KillAllStates"})",
           R"({"target": "/Character", "type": "Player", "action": "EnterSlowMo"})") +
      R"(]}]},
      {"name": "Enemy", "components": [{"type": "Prediction", "_predictionScale": )" +
      pick(Flaw::ZeroPredictionScale, "0", "0.2") + R"(},
        {"type": "Enemy", "AreaHit": "/Goal", "Ball": "/Enemy/Ball", "DurationOfBall": 1.5}],
       "children": [{"name": "Ball", "components": [
         {"type": "RigidBody", "isKinematic": )" +
      pick(Flaw::DynamicBall, "false", "true") + R"(},
         {"type": "SphereCollider", "isTrigger": )" +
      pick(Flaw::SolidBall, "false", "true") + R"(},
         {"type": "BallController", "_enemy": "/Enemy"}]}]},
      {"name": "Goal", "components": [)" +
      pick(Flaw::GoalWithoutCollider, "", R"({"type": "BoxCollider", "size": [2, 2, 1]}, )") +
      R"({"type": "AreaHit"}]},
      {"name": "Character", "tag": "Player", "components": [
        {"type": "Player", "Hands": [{"HandTransform": "/Character/Hand"})" +
      pick(Flaw::HandWithoutTransform, R"(, {"IsUsed": false})", "") + R"(]}],
       "children": [{"name": "Hand", "tag": )" +
      pick(Flaw::UntaggedCharacterCollider, R"("Untagged")", R"("Player")") +
      R"(, "components": [{"type": "SphereCollider"}]},
                    {"name": "Target", "children": [{"name": "Handle", "tag": )" +
      pick(Flaw::HandleTaggedPlayer, R"("Player")", R"("Untagged")") + R"(, "components": [
                      {"type": "SphereCollider", "isTrigger": true}, {"type": "MovableOnMouse")" +
      pick(Flaw::HandleWithoutTarget, "", R"(, "_ikObject": "/Character/Target")") + "}]}]}]}");
}

// Ties a flaw to a piece of its warning; the name also becomes the test's name, so it may hold
// only letters, digits and underscores.
struct FlawCase {
  const char* name;
  Flaw flaw;
  const char* warning;  // a part of the one warning expected from the level checks
};

// Printed by name, so a case is listed the same in every build.
void PrintTo(const FlawCase& c, std::ostream* os) {
  *os << c.name;
}

class LevelValidation : public CatchFixture, public ::testing::WithParamInterface<FlawCase> {
 protected:
  // Runs before the test body, so both timelines are on disk when the level that names them is
  // validated.
  LevelValidation() {
    WriteFile("intro.timeline.json",
              R"({"duration": 3, "markers": [{"time": 1.4, "signal": "Pause"}]})");
    WriteFile("silent.timeline.json", R"({"duration": 3})");
  }
};

TEST_P(LevelValidation, NamesEachMistakeOnceAndASoundLevelNotAtAll) {
  const FlawCase& c = GetParam();
  const auto path = WriteFile("level.json", LevelWith(c.flaw));
  const auto report = loader().Validate(path.string());
  // The message after << is built only when the check fails, so front() is never called on an
  // empty list.
  ASSERT_TRUE(report.errors.empty()) << report.errors.front();
  std::vector<std::string> ours;
  // Only the level checks' lines: the injection checks have their own tests.
  for (const std::string& w : report.warnings) {
    // Injection warnings are told apart by these markers in their text; a level check whose
    // wording contained one would be dropped here too.
    if (w.find(": In<") == std::string::npos && w.find(": Get<") == std::string::npos &&
        w.find(": GetChild<") == std::string::npos) {
      ours.push_back(w);
    }
  }
  if (c.flaw == Flaw::None) {
    EXPECT_TRUE(ours.empty()) << ours.front();
    return;
  }
  // Exactly one, so a mistake that sets off a second check fails as well. The count may be 0 here,
  // hence the test for empty before front().
  ASSERT_EQ(ours.size(), 1u) << (ours.empty() ? "no warning" : ours.front() + " | " + ours.back());
  EXPECT_NE(ours[0].find(c.warning), std::string::npos) << ours[0];
  EXPECT_NE(ours[0].find("level.json"), std::string::npos) << ours[0];
}

// A new flaw needs its enumerator, a pick call in LevelWith and a case here. Without the pick call
// the level stays sound and the case fails for want of a warning. The second controller comes
// after /Level in the JSON, so the warning names /Level as the first, and the extra hand is at
// index 1, hence Hands[1].
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelValidation,
    ::testing::Values(
        FlawCase{"SoundLevel", Flaw::None, ""},
        FlawCase{"GoalWithoutCollider", Flaw::GoalWithoutCollider, "'/Goal' has no collider"},
        FlawCase{"ShortFinishWait", Flaw::ShortFinishWait, "_timeToFinish"},
        FlawCase{"SolidBall", Flaw::SolidBall, "'/Enemy/Ball': a ball needs"},
        FlawCase{"DynamicBall", Flaw::DynamicBall, "kinematic RigidBody"},
        FlawCase{"UntaggedCharacterCollider", Flaw::UntaggedCharacterCollider,
                 "'/Character/Hand': a collider of the character"},
        FlawCase{"HandleWithoutTarget", Flaw::HandleWithoutTarget,
                 "'/Character/Target/Handle': drag handle has no _ikObject"},
        FlawCase{"HandleTaggedPlayer", Flaw::HandleTaggedPlayer,
                 "'/Character/Target/Handle': drag handle is tagged \"Player\""},
        FlawCase{"NoPauseMarker", Flaw::NoPauseMarker, "Player.EnterSlowMo"},
        FlawCase{"PauseMarkerCallsSomethingElse", Flaw::PauseMarkerCallsSomethingElse,
                 "Player.EnterSlowMo"},
        FlawCase{"ZeroPredictionScale", Flaw::ZeroPredictionScale, "_predictionScale"},
        FlawCase{"TwoStateControllers", Flaw::TwoStateControllers,
                 "'/Level2': a second StateController (the first is on '/Level')"},
        FlawCase{"HandWithoutTransform", Flaw::HandWithoutTransform,
                 "'/Character': Hands[1] has no HandTransform"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gameplay_test
