// Frames of play make no heap allocation: what play starts and stops again and again (routines,
// a press on the UI) finds its memory made at load or left by the last time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/timeline.h"
#include "engine/core/routine.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/event_log_writer.h"
#include "engine/platform/haptics.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_types.h"
#include "tests/support/counted_new.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::NextFrame;
using engine::Routine;
using engine::WaitForSeconds;

class Blinker : public engine::Behaviour {
 public:
  int blinks = 0;
  int steps = 0;

  Routine Step() {
    ++steps;
    co_await NextFrame{};
  }
  // A routine that awaits another, then waits in game time: both frames come and go.
  Routine Blink(int times) {
    for (int i = 0; i < times; ++i) {
      co_await Step();
      co_await WaitForSeconds{0.05f};
      ++blinks;
    }
  }
  // Lives on until stopped.
  Routine Forever() {
    for (;;) co_await NextFrame{};
  }
};

class SteadyAllocations : public test::SceneFixture {
 protected:
  void SetUp() override {
    if (!FC_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under a sanitizer";
    engine::RegisterUiTypes();
    engine::RegisterAnimTypes();
  }
  // Allocations made while `fn` runs.
  template <class F>
  static long Counting(F&& fn) {
    const long before = test::Allocations();
    fn();
    return test::Allocations() - before;
  }
};

// Several routines at once, one of them stopped early, each awaiting a nested one: once a round
// has run, the next round finds every frame and record it needs.
TEST_F(SteadyAllocations, StartingRoutinesAgainAllocatesNothing) {
  LoadScene(R"({"objects": [{"name": "B"}]})");
  auto* b = Object("/B").AddComponent<Blinker>();
  Frames(1);
  const auto round = [&] {
    b->StartRoutine(b->Blink(2));
    b->StartRoutine(b->Blink(1));
    const engine::RoutineHandle forever = b->StartRoutine(b->Forever());
    Frames(3);
    b->StopRoutine(forever);
    Frames(20);
  };
  round();
  ASSERT_EQ(b->blinks, 3);
  ASSERT_EQ(engine().runningRoutineCount(), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Counting(round), 0) << "round " << i + 2;
  EXPECT_EQ(b->blinks, 12) << "the reused frames run their routines as fresh ones do";
  EXPECT_EQ(b->steps, 12);
}

// The first press in a scene just loaded: the layout of the canvas, the raycasters, the hits and
// their order all find room made at load.
TEST_F(SteadyAllocations, TheFirstPressInASceneAllocatesNothing) {
  LoadScene(R"({"objects": [
    {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
                                      {"type": "GraphicRaycaster"}],
     "children": [
       {"name": "Back", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
          {"type": "Image"}]},
       {"name": "Ok", "components": [
          {"type": "RectTransform", "sizeDelta": [200, 80]}, {"type": "Image"}, {"type": "Button"}],
        "children": [{"name": "Label", "components": [
          {"type": "RectTransform", "sizeDelta": [100, 40]}, {"type": "Text", "text": "OK"}]}]}]}]})");
  Frames(1);
  int clicks = 0;
  auto* ok = Object("/Canvas/Ok").GetComponent<engine::Button>();
  ASSERT_NE(ok, nullptr);
  ok->onClick.AddListener([&] { ++clicks; });
  const engine::Vec2 at{270, 480};
  // The input is queued outside the count: the scripted source is the test's, not the game's.
  input().PointerDown(at);
  long allocations = Counting([&] { Frames(1); });
  input().PointerUp(at);
  allocations += Counting([&] { Frames(1); });
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(clicks, 1) << "the press went through the layout and the hits under it";
}

// A haptic in play writes its line to the log without allocating, once the log is open, both
// when lines are written at once and when the writer's thread takes them.
TEST_F(SteadyAllocations, AHapticLineAllocatesNothingOnceTheLogIsOpen) {
  test::TempDir dir;
  engine::SetDataFolder(dir.path());
  for (const bool background : {false, true}) {
    engine::EventLogWriter::WriteInBackground(background);
    engine::FileHaptics haptics;
    for (int i = 0; i < 4; ++i) {  // opens the log, grows the buffers on both sides
      haptics.Play({});
      engine::EventLogWriter::Flush();
    }
    long allocations = 0;
    for (int i = 0; i < 8; ++i) {
      allocations += Counting([&] { haptics.Play({engine::HapticType::Success, true, false, 3}); });
      // The thread's turn: it hands the written lines back as room before the next one.
      engine::EventLogWriter::Flush();
    }
    EXPECT_EQ(allocations, 0) << (background ? "on the writer's thread" : "written at once");
  }
  engine::EventLogWriter::WriteInBackground(false);
  engine::EventLogWriter::Close();
  const std::string text = test::ReadFile(dir.path() / "haptics.jsonl");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
  engine::SetDataFolder({});
}

// An object hidden at load and shown in play: its animator binds its tracks and its timeline
// fires its marker into room made while the scene loaded.
TEST_F(SteadyAllocations, AnAnimatedObjectShownInPlayAllocatesNothing) {
  WriteFile("blink.animator.json", R"({"defaultState": "Open", "parameters": {"shut": 0},
    "states": [
      {"name": "Open", "loop": true, "length": 1, "tracks": [
        {"path": "Lid", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 1, 0]]]},
        {"path": "", "property": "scale", "keys": [[0, [1, 1, 1]]]}]},
      {"name": "Shut", "tracks": [{"path": "Lid", "property": "rotation", "keys": [[0, [0, 0, 0]]]}]}],
    "transitions": [{"from": "Any", "to": "Shut", "int": "shut", "equals": 1}]})");
  WriteFile("show.timeline.json", R"({"duration": 0.5,
    "tracks": [{"path": "Lid", "property": "position", "keys": [[0, [0, 0, 0]], [0.5, [0, 0, 2]]]}],
    "markers": [{"time": 0.05, "signal": "Shown"}]})");
  LoadScene(R"({"objects": [
    {"name": "Eye", "active": false, "components": [
       {"type": "Animator", "controller": "blink.animator.json"},
       {"type": "TimelineDirector", "playableAsset": "show.timeline.json", "playOnAwake": true},
       {"type": "SignalReceiver", "signal": "Shown"}],
     "children": [{"name": "Lid"}]}]})");
  Frames(2);
  engine::SceneObject& eye = Object("/Eye");
  long allocations = Counting([&] {
    eye.SetActive(true);
    Frames(10);
  });
  EXPECT_EQ(allocations, 0);
  auto* animator = eye.GetComponent<engine::Animator>();
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(animator->currentStateName(), "Open") << "the animator plays as it would have";
  EXPECT_GT(Object("/Eye/Lid").node().position().z, 0.0f) << "the timeline plays as it would have";
}

}  // namespace
