// The injection and signal samples: W/A/S/D move a node one unit per second of game time, through
// an injected input system, the scene's single player, or the signal bus.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/core/node.h"
#include "framework/di/mono_di.h"
#include "framework/signal/signal_bus.h"
#include "samples/di/di_sample.h"
#include "samples/signals/signal_sample.h"
#include "tests/samples/samples_fixture.h"
#include "tests/services/services_fixture.h"

namespace {

using engine::KeyCode;
using engine::Vec3;
using services_test::Scene;
using Template::Samples::Signals::InputSignalData;

// Scenes in these tests name the moving node "/Player" and differ in the components that carry the
// input to it.
class MovementTest : public samples_test::SamplesFixture {
 protected:
  // The keys go down before the first counted frame and come up after the last, so exactly
  // `frames` frames see them held. The extra frames afterwards run with the keys released and must
  // add no movement of their own.
  void Hold(std::initializer_list<KeyCode> keys, int frames) {
    for (KeyCode k : keys) input().KeyDown(k);
    Frames(frames);
    for (KeyCode k : keys) input().KeyUp(k);
    Frames(3);  // whoever reads the input a frame late has caught up
  }
  Vec3 PlayerPosition() { return Object("/Player").node().position(); }
};

// Runs three different wirings through the same numbers, so a change to one path that alters speed
// or direction shows up against the other two.
TEST_F(MovementTest, WAndDMoveDiagonallyAtOneUnitPerSecondAndNotWhileTimeStands) {
  const struct {
    const char* how;
    const char* objects;
  } cases[] = {
      {"PlayerController reads the injected InputSystem",
       R"({"name": "System", "components": [{"type": "MonoDI"}, {"type": "InputSystem"}]},
          {"name": "Player", "components": [{"type": "PlayerController"}]})"},
      {"PlayerMoveController calls the scene's PlayerSingle",
       R"({"name": "System", "components": [{"type": "MonoDI"}, {"type": "InputSystem"}]},
          {"name": "Player", "components": [{"type": "PlayerSingle"}]},
          {"name": "Mover", "components": [{"type": "PlayerMoveController"}]})"},
      {"PlayerSignalController follows InputSignalSystem's signal",
       R"({"name": "System", "components": [{"type": "MonoDI"}]},
          {"name": "Input", "components": [{"type": "InputSignalSystem"}]},
          {"name": "Player", "components": [{"type": "PlayerSignalController"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // The previous case ended with time stopped, and the scale is global, so it has to be restored
    // before the next scene plays.
    engine::Time::SetTimeScale(1.0f);
    LoadScene(Scene(c.objects));
    // An InputSystem has no data until its first frame, so one frame passes before any key is
    // held.
    Frames(1);
    // W adds to y and D to x, each at full speed: 60 frames make one second, so both axes reach 1.
    // A normalised diagonal would reach only about 0.707 on each.
    Hold({KeyCode::W, KeyCode::D}, 60);  // one second
    EXPECT_NEAR(PlayerPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(PlayerPosition().y, 1.0f, 1e-4f);
    EXPECT_NEAR(PlayerPosition().z, 0.0f, 1e-6f);

    // Half a second the other way: 1 - 0.5 = 0.5 on both axes.
    Hold({KeyCode::S, KeyCode::A}, 30);
    EXPECT_NEAR(PlayerPosition().x, 0.5f, 1e-4f);
    EXPECT_NEAR(PlayerPosition().y, 0.5f, 1e-4f);

    // Frames still run and the keys are still seen, but no game time passes, so the position stays
    // at 0.5.
    engine::Time::SetTimeScale(0.0f);
    Hold({KeyCode::W, KeyCode::D}, 30);
    EXPECT_NEAR(PlayerPosition().x, 0.5f, 1e-4f);
    EXPECT_NEAR(PlayerPosition().y, 0.5f, 1e-4f);
  }
  // Later tests in the same process would otherwise inherit the stopped clock.
  engine::Time::SetTimeScale(1.0f);
}

// Checks the gap between loading and the first update, when a reader of InputData finds an empty
// optional.
TEST_F(MovementTest, InputDataExistsFromTheInputSystemsFirstFrame) {
  LoadScene(
      Scene(R"({"name": "System", "components": [{"type": "MonoDI"}, {"type": "InputSystem"}]},
                     {"name": "Player", "components": [{"type": "PlayerController"}]})"));
  auto& system = Component<Template::Samples::DI::InputSystem>("/System");
  EXPECT_FALSE(system.InputData().has_value());
  Frames(1);  // a player that updates before it is made does not move or fail
  ASSERT_TRUE(system.InputData().has_value());
  EXPECT_FALSE(system.InputData()->IsUp);
  EXPECT_EQ(PlayerPosition(), Vec3(0.0f));
}

// The signal is sent for any held key or pointer, while its flags reflect W, A, S and D alone.
// Space therefore fires with all four false, and W with A gives {true, false, false, true}, which
// is IsUp and IsLeft.
TEST_F(MovementTest, AnyHeldInputFiresTheSignalEveryFrameWithOnlyTheDirectionKeysAsFlags) {
  struct Recorder : engine::Object {
    std::vector<InputSignalData> got;
  };
  const struct {
    const char* held;
    std::vector<KeyCode> keys;
    bool pointer;
    InputSignalData expected;
  } cases[] = {
      {"space only", {KeyCode::Space}, false, {false, false, false, false}},
      {"the pointer only", {}, true, {false, false, false, false}},
      {"W and A", {KeyCode::W, KeyCode::A}, false, {true, false, false, true}},
      {"S, D and Return",
       {KeyCode::S, KeyCode::D, KeyCode::Return},
       false,
       {false, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    LoadScene(Scene(R"({"name": "System", "components": [{"type": "MonoDI"}]},
                       {"name": "Input", "components": [{"type": "InputSignalSystem"}]})"));
    Frames(1);
    Recorder recorder;
    // Subscribes through the bus of the scene just loaded, so each case needs a new subscription.
    // The callback holds a reference to the local recorder.
    Component<Template::Scripts::DI::MonoDI>("/System").signalBus()->Sub<InputSignalData>(
        &recorder, [&recorder](InputSignalData d) { recorder.got.push_back(d); });
    Frames(5);
    EXPECT_TRUE(recorder.got.empty()) << "nothing held, nothing fired";

    for (KeyCode k : c.keys) input().KeyDown(k);
    if (c.pointer) input().PointerDown({10, 10});
    Frames(4);
    // One signal per frame over 4 frames. A second sender or a skipped frame would change the
    // count.
    ASSERT_EQ(recorder.got.size(), 4u);
    for (const InputSignalData& d : recorder.got) {
      EXPECT_EQ(d.IsUp, c.expected.IsUp);
      EXPECT_EQ(d.IsDown, c.expected.IsDown);
      EXPECT_EQ(d.IsRight, c.expected.IsRight);
      EXPECT_EQ(d.IsLeft, c.expected.IsLeft);
    }
    // Releases everything that was pressed. The count must stay at 4 over three more frames, so
    // there is no late signal after the release.
    for (KeyCode k : c.keys) input().KeyUp(k);
    if (c.pointer) input().PointerUp({10, 10});
    Frames(3);
    EXPECT_EQ(recorder.got.size(), 4u) << "released, nothing more fired";
  }
}

// The capture is opened before the scene loads, so messages logged during loading count too. The
// object without a body must give a warning that names its path, not an error.
TEST_F(MovementTest, GetRigidbodyLogsTheNameOfItsBodysObject) {
  engine::LogCapture log;
  LoadScene(Scene(R"({"name": "System", "components": [{"type": "MonoDI"}]},
    {"name": "Crate", "components": [{"type": "RigidBody", "isKinematic": true},
                                     {"type": "GetRigidbody"}]},
    {"name": "Bare", "components": [{"type": "GetRigidbody"}]})"));
  Frames(2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Crate"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "GetRigidbody: '/Bare' has no RigidBody"));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

}  // namespace
