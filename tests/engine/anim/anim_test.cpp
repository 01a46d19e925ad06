/*
 * Exercises keyframe playback in the engine: tracks sampled directly, a state-machine animator
 * posing a character, and a timeline that moves a camera and sends signals. The fixture writes a
 * controller and a timeline asset and registers the types that scenes name; tests that play them
 * load one shared scene, step it with Frames and read back node transforms, state names and a hit
 * counter. Expected values assume 60 frames to the second, so 30 frames bring a one-second track
 * to its middle. Time scale is set through static calls, so tests that stop time put it back to 1
 * themselves.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/timeline.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::Vec3;

// Stands at the receiving end of a signal: each Hit adds one, so a test can tell a marker that
// fired once from one that fired twice or not at all.
class Counter final : public engine::Component {
 public:
  int hits = 0;
  void Hit() { ++hits; }
};

// Paths are relative to the animator's object: "Arm" is its child and "" is the object itself,
// whose track shows only with root motion on. Keys come in both accepted forms, [time, value]
// pairs and time/value objects. "pose" starts at 0, so Pose3 is not entered until a test sets it
// to 3.
constexpr const char* kController = R"({
  "defaultState": "Idle",
  "parameters": {"pose": 0},
  "states": [
    {"name": "Idle", "loop": true, "length": 1, "tracks": [
      {"path": "Arm", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 2, 0]]]},
      {"path": "", "property": "position", "keys": [[0, [9, 9, 9]]]}]},
    {"name": "Dance", "tracks": [{"path": "Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 90, 0]]]}]},
    {"name": "Pose3", "tracks": [{"path": "Arm", "property": "scale", "keys": [{"time": 0, "value": [3, 3, 3]}]}]}
  ],
  "transitions": [
    {"from": "Any", "to": "Dance", "trigger": "Dance"},
    {"from": "Any", "to": "Pose3", "int": "pose", "equals": 3}
  ]})";

// Here the path starts with a slash and names an object from the scene's root. The marker at 0.5 s
// falls on frame 30, and the camera's z grows by 10 over the whole second.
constexpr const char* kTimeline = R"({
  "duration": 1,
  "tracks": [{"path": "/Camera", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 0, 10]]]}],
  "markers": [{"time": 0.5, "signal": "SlowMo"}]})";

class AnimTest : public test::SceneFixture {
 protected:
  // Types and files have to be in place before a scene is loaded, because the scene refers to them
  // by name: "Counter", its action "Hit" and the two asset files.
  AnimTest() {
    engine::RegisterAnimTypes();
    engine::TypeRegistry::Instance().Register<Counter>("Counter").Action("Hit", &Counter::Hit);
    WriteFile("char.animator.json", kController);
    WriteFile("intro.timeline.json", kTimeline);
  }
  // Both receivers have the same reaction but listen for different signals, so a count of exactly
  // 1 also shows that the "Other" receiver ignored SlowMo. The timeline starts by itself and
  // therefore runs during the animator tests too.
  void LoadCharacter() {
    LoadScene(R"({"objects": [
      {"name": "Char", "components": [{"type": "Animator", "controller": "char.animator.json"}],
       "children": [{"name": "Arm"}]},
      {"name": "Camera", "components": [{"type": "Counter"}]},
      {"name": "Director", "components": [
        {"type": "TimelineDirector", "playableAsset": "intro.timeline.json", "playOnAwake": true},
        {"type": "SignalReceiver", "signal": "SlowMo",
         "reaction": [{"target": "/Camera", "type": "Counter", "action": "Hit"}]},
        {"type": "SignalReceiver", "signal": "Other",
         "reaction": [{"target": "/Camera", "type": "Counter", "action": "Hit"}]}]}
    ]})");
  }
  // These helpers look the object up anew at each call, so they stay right after a scene is loaded
  // again. They dereference the result unchecked and need LoadCharacter to have run first.
  engine::Animator& Anim() { return *Object("/Char").GetComponent<engine::Animator>(); }
  engine::Node& Arm() { return Object("/Char/Arm").node(); }
  int Hits() { return Object("/Camera").GetComponent<Counter>()->hits; }
};

// A rotation track samples the same quaternions whether its keys were turned into quaternions
// once beforehand or are converted at every sample.
TEST_F(AnimTest, APreparedRotationTrackSamplesAsItsKeysDo) {
  engine::Track track;
  track.writer = engine::FindAnimProperty("rotation");
  ASSERT_NE(track.writer, nullptr);
  // The sixth key hardly turns from the fifth (a plain mix between them); the last is 300
  // degrees on from the sixth, so the shorter way between them turns back.
  track.keys = {{0.0f, {0, 0, 0, 0}},     {0.5f, {10, 80, -30, 0}}, {1.0f, {-45, 170, 5, 0}},
                {2.0f, {90, -90, 60, 0}}, {2.5f, {0, 0, 0, 0}},     {3.0f, {0, 0, 0.01f, 0}},
                {3.5f, {0, 0, 300, 0}}};
  // Covers times before the first key and after the last, times exactly on keys, and times between
  // them, including both special stretches: 2.7 s in the nearly still one and 3.25 s in the one
  // that turns back.
  const std::vector<float> times = {-1.0f, 0.0f,  0.2f, 0.5f,  0.75f, 1.0f, 1.6f,
                                    2.0f,  2.25f, 2.7f, 3.25f, 3.5f,  4.0f};
  // The samples converted on the fly must be taken before Prepare fills the track, since they are
  // the reference for the second pass.
  std::vector<std::array<float, 4>> converted;
  for (float t : times) {
    std::array<float, 4> v{};
    track.Sample(t, v.data());
    converted.push_back(v);
  }
  track.Prepare();
  ASSERT_EQ(track.turns.size(), track.keys.size());
  ASSERT_EQ(track.arcs.size() + 1, track.keys.size());
  // Arc i joins keys i and i + 1, so arc 4 is the 0.01 degree turn from the fifth key to the
  // sixth.
  EXPECT_TRUE(track.arcs[4].linear);
  // A 300 degree turn has a quaternion w of cos(150°), about -0.87, while the sixth key's is about
  // 1. The negative dot product confirms that the data reaches the case where a sign must be
  // flipped for the shorter way.
  EXPECT_LT(glm::dot(track.turns[5], track.turns[6]), 0.0f);
  for (std::size_t i = 0; i < times.size(); ++i) {
    std::array<float, 4> v{};
    track.Sample(times[i], v.data());
    // Compared without a tolerance: preparing a track may not change even the last bit of a
    // sample.
    EXPECT_EQ(v, converted[i]) << "at " << times[i];
  }
}

TEST_F(AnimTest, StringToHashIsStableFnv1a) {
  // Both expected hashes are above 2147483647, so as int they are negative; the casts keep the
  // comparison between equal types.
  EXPECT_EQ(engine::StringToHash("a"), static_cast<int>(0xe40c292cu));
  EXPECT_EQ(engine::StringToHash(""), static_cast<int>(2166136261u));
  EXPECT_NE(engine::StringToHash("Left"), engine::StringToHash("Dance"));
}

TEST_F(AnimTest, PlaysTheDefaultStateAndFollowsTriggersAndInts) {
  LoadCharacter();
  Frames(30);
  EXPECT_EQ(Anim().currentStateName(), "Idle");
  EXPECT_NEAR(Arm().localPosition().y, 1.0f, 1e-3f);
  EXPECT_EQ(Object("/Char").node().position(), Vec3(0));  // root motion off: the root stays

  Anim().SetTrigger(engine::StringToHash("Dance"));
  Frames(60);
  EXPECT_EQ(Anim().currentStateName(), "Dance");
  // A quaternion and its negative are the same rotation, hence the absolute value of the dot
  // product.
  EXPECT_NEAR(std::abs(glm::dot(Arm().localRotation(), engine::Euler(0, 90, 0))), 1.0f, 1e-5f);

  Anim().SetInteger("pose", 3);
  Frames(1);
  EXPECT_EQ(Anim().currentStateHash(), engine::StringToHash("Pose3"));
  EXPECT_EQ(Arm().localScale(), Vec3(3));
  // "pose" is still 3 here, so the trigger has to take effect although the condition for Pose3
  // also holds.
  Anim().SetTrigger("Dance");  // by name
  Frames(1);
  EXPECT_EQ(Anim().currentStateName(), "Dance");
}

TEST_F(AnimTest, DisabledAnimatorWritesNothingAndReplaysFromTheDefaultState) {
  LoadCharacter();
  Anim().SetTrigger("Dance");
  Frames(10);
  Anim().SetEnabled(false);
  Arm().SetLocalPosition(Vec3(7, 7, 7));
  Arm().SetLocalRotation(engine::IdentityQuat());
  Frames(20);
  EXPECT_EQ(Arm().localPosition(), Vec3(7, 7, 7));
  EXPECT_EQ(Arm().localRotation(), engine::IdentityQuat());
  Anim().SetEnabled(true);
  // The state is already back to Idle before any frame has run; the next frame then writes a y of
  // about 0.03 over the 7 set by hand.
  EXPECT_EQ(Anim().currentStateName(), "Idle");
  Frames(1);
  EXPECT_LT(Arm().localPosition().y, 0.1f);
}

// With time standing still a game-time animator holds its pose; one on real time plays on.
TEST_F(AnimTest, AnAnimatorOnRealTimePlaysWhileTimeStandsStill) {
  for (const bool unscaled : {false, true}) {
    SCOPED_TRACE(unscaled ? "real time" : "game time");
    LoadCharacter();
    Anim().unscaledTime = unscaled;
    Frames(1);
    engine::Time::SetTimeScale(0.0f);
    const float before = Arm().localPosition().y;
    // 15 frames are a quarter of a second, which lifts the arm by 0.5 on real time, clear of the
    // 0.3 asked for below.
    Frames(15);
    if (unscaled) {
      EXPECT_GT(Arm().localPosition().y, before + 0.3f);
    } else {
      EXPECT_EQ(Arm().localPosition().y, before);
    }
    engine::Time::SetTimeScale(1.0f);
  }
}

TEST_F(AnimTest, RootMotionOnAppliesTheRootTrack) {
  LoadCharacter();
  Anim().applyRootMotion = true;
  Frames(1);
  EXPECT_EQ(Object("/Char").node().position(), Vec3(9, 9, 9));
}

// Root motion and the animator itself switch on and off in the middle of a state: off, the root
// stays where the game puts it while the other bones go on playing; an animator switched off with
// its object comes back playing from its default state.
TEST_F(AnimTest, RootMotionAndTheAnimatorSwitchMidState) {
  LoadCharacter();
  engine::Node& root = Object("/Char").node();
  Frames(15);
  root.SetPosition(Vec3(1, 0, 0));
  Anim().applyRootMotion = true;
  Frames(1);
  EXPECT_EQ(root.position(), Vec3(9, 9, 9));
  EXPECT_EQ(Anim().currentStateName(), "Idle");
  Anim().applyRootMotion = false;
  root.SetPosition(Vec3(1, 0, 0));
  const float armBefore = Arm().localPosition().y;
  Frames(5);
  EXPECT_EQ(root.position(), Vec3(1, 0, 0));
  // Only 21 frames have run in total, well short of the 60 at which the loop would drop the arm
  // back to 0, so a higher y does mean progress.
  EXPECT_GT(Arm().localPosition().y, armBefore);  // the loop plays on

  Anim().SetTrigger("Dance");
  Frames(10);
  ASSERT_EQ(Anim().currentStateName(), "Dance");
  Object("/Char").SetActive(false);
  Arm().SetLocalPosition(Vec3(7, 7, 7));
  Frames(5);
  EXPECT_EQ(Arm().localPosition(), Vec3(7, 7, 7));
  Object("/Char").SetActive(true);
  EXPECT_EQ(Anim().currentStateName(), "Idle");
  // Checked before another frame runs, so the state time must have been reset by the activation
  // itself.
  EXPECT_LT(Anim().stateTime(), 1e-6f);
}

TEST_F(AnimTest, TimelineMarkerFiresOnceAtItsTime) {
  LoadCharacter();
  // 25 frames stop short of the marker at frame 30; the 10 after them pass it, and the further 100
  // run well beyond the end, where a repeat would show.
  Frames(25);
  EXPECT_EQ(Hits(), 0);
  EXPECT_NEAR(Object("/Camera").node().position().z, 25.0f / 60.0f * 10.0f, 1e-3f);
  Frames(10);
  EXPECT_EQ(Hits(), 1);
  Frames(100);
  EXPECT_EQ(Hits(), 1);
  EXPECT_EQ(Object("/Camera").node().position(), Vec3(0, 0, 10));  // held at the end
}

TEST_F(AnimTest, TimelineStandsStillAtTimeScaleZeroAndStopsWhenDisabled) {
  LoadCharacter();
  auto& director = *Object("/Director").GetComponent<engine::TimelineDirector>();
  Frames(10);
  engine::Time::SetTimeScale(0.0f);
  Frames(60);
  EXPECT_EQ(Hits(), 0);
  engine::Time::SetTimeScale(1.0f);
  director.SetEnabled(false);
  Object("/Camera").node().SetPosition(Vec3(1, 2, 3));
  // At normal speed these 60 frames would carry the timeline from frame 10 past its marker, so the
  // zero count comes from the director being disabled.
  Frames(60);
  EXPECT_EQ(Hits(), 0);
  EXPECT_EQ(Object("/Camera").node().position(), Vec3(1, 2, 3));
  // Played again from code with an asset, as a level's controller does.
  director.SetEnabled(true);
  director.Play(director.playableAsset);
  Frames(35);
  EXPECT_EQ(Hits(), 1);
}

TEST_F(AnimTest, BadAssetsAreLoadErrorsNamingTheProblem) {
  WriteFile("bad.animator.json", R"({"states": [{"name": "A", "tracks": [
    {"path": "", "property": "colour", "keys": [[0, [1, 1, 1]]]}]}]})");
  try {
    LoadScene(
        R"({"objects": [{"name": "X", "components": [{"type": "Animator", "controller": "bad.animator.json"}]}]})");
    // FAIL returns from the test rather than throwing, so the handler below sees only errors from
    // loading.
    FAIL() << "loaded";
  } catch (const engine::SceneLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("colour"), std::string::npos) << e.what();
  }
  // 1e300 is a valid JSON number and fits a double, but the largest float is about 3.4e38; the
  // load must refuse it instead of storing an infinite key time.
  WriteFile("huge.animator.json", R"({"states": [{"name": "A", "tracks": [
    {"path": "", "property": "position", "keys": [[1e300, [1, 1, 1]]]}]}]})");
  try {
    LoadScene(
        R"({"objects": [{"name": "X", "components": [{"type": "Animator", "controller": "huge.animator.json"}]}]})");
    FAIL() << "loaded";
  } catch (const engine::SceneLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("float range"), std::string::npos) << e.what();
  }
  EXPECT_THROW(
      LoadScene(
          R"({"objects": [{"name": "X", "components": [{"type": "TimelineDirector", "playableAsset": "missing.json"}]}]})"),
      engine::SceneLoadError);
}

}  // namespace
