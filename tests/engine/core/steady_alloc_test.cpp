// Frames of play make no heap allocation: what play starts and stops again and again (routines,
// a press on the UI) finds its memory made at load or left by the last time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/anim/timeline.h"
#include "engine/core/inline_function.h"
#include "engine/core/routine.h"
#include "engine/ik/biped_ik.h"
#include "engine/platform/attribution.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/event_log_writer.h"
#include "engine/platform/haptics.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_types.h"
#include "framework/runtime/wait_system.h"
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
  int counted = 0;
  void Count() { ++counted; }
};

class SteadyAllocations : public test::SceneFixture {
 protected:
  void SetUp() override {
    if (!FC_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under a sanitizer";
    engine::RegisterUiTypes();
    engine::RegisterAnimTypes();
    engine::RegisterIkTypes();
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

// What the first scene prepares at start-up — the attribution SDK's start a frame later, a
// level's first haptic — writes its first line without allocating, written at once or by the
// writer's thread; each file appears only with its line.
TEST_F(SteadyAllocations, FirstLinesPreparedAtStartUpAllocateNothing) {
  test::TempDir dir;
  engine::SetDataFolder(dir.path());
  const engine::AttributionConfig config("abc123def456", engine::AttributionEnvironment::Production,
                                         true);
  engine::FileHaptics haptics;
  engine::FileAttribution attribution;
  struct Case {
    const char* name;
    const char* file;
    std::function<void()> prepare;
    std::function<void()> first;
  };
  const Case cases[] = {
      {"a haptic", "haptics.jsonl", [&] { haptics.Prepare(); }, [&] { haptics.Play({}); }},
      {"the attribution start", "attribution.jsonl", [&] { attribution.Prepare(); },
       [&] { EXPECT_TRUE(attribution.Start(config)); }},
  };
  for (const bool background : {false, true}) {
    engine::EventLogWriter::WriteInBackground(background);
    for (const Case& c : cases) {
      const char* mode = background ? "on the writer's thread" : "written at once";
      engine::EventLogWriter::Close();  // the log opens again with the next line
      std::filesystem::remove(dir.path() / c.file);
      c.prepare();
      EXPECT_FALSE(std::filesystem::exists(dir.path() / c.file)) << c.name << ", " << mode;
      EXPECT_EQ(Counting(c.first), 0) << c.name << ", " << mode;
      engine::EventLogWriter::Flush();
      const std::string text = test::ReadFile(dir.path() / c.file);
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.name << ", " << mode;
    }
  }
  engine::EventLogWriter::WriteInBackground(false);
  engine::EventLogWriter::Close();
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

// What play starts and stops, from the first time after a load: each case's `play` runs in
// frames of a scene just taken on (with what the game makes before play, such as the tween
// manager), and allocates nothing.
TEST_F(SteadyAllocations, WhatPlayStartsFindsItsRoomMadeAtLoad) {
  WriteFile("one.timeline.json", R"({"duration": 0.2, "tracks": [
    {"path": "A", "property": "position", "keys": [[0, [0, 0, 0]], [0.2, [0, 1, 0]]]}]})");
  WriteFile("three.timeline.json", R"({"duration": 0.2, "tracks": [
    {"path": "A", "property": "position", "keys": [[0, [0, 0, 0]], [0.2, [0, 1, 0]]]},
    {"path": "B", "property": "position", "keys": [[0, [0, 0, 0]], [0.2, [0, 2, 0]]]},
    {"path": "C", "property": "position", "keys": [[0, [0, 0, 0]], [0.2, [0, 3, 0]]]}]})");
  using engine::Vec3;
  int calls = 0;
  std::vector<Vec3> points;  // a caller's buffer, with its room made before play
  points.reserve(64);
  // Captures past std::function's 16 bytes: two references and a count.
  const auto bulky = [&] {
    return [a = engine::Ref<engine::SceneObject>(&Object("/A")),
            b = engine::Ref<engine::SceneObject>(&Object("/B")), &calls] {
      if (a && b) ++calls;
    };
  };
  engine::SceneEvent event;
  Blinker* blinker = nullptr;
  struct Case {
    const char* name;
    const char* scene;
    std::function<void()> warm;  // after the load, before the count
    std::function<void()> play;  // counted
    std::function<void()> check;
  };
  constexpr const char* kThree = R"({"objects": [{"name": "A"}, {"name": "B"}, {"name": "C"}]})";
  const Case cases[] = {
      {"a path tween with a completion, its drawn points, a rotation and a killed tween", kThree,
       [&] { engine().Module<engine::TweenManager>(); },
       [&] {
         engine::Node& a = Object("/A").node();
         engine::Tween path = engine::PathTween(a, {Vec3(0, 1, 0), Vec3(2, 3, 0), Vec3(4, 0, 0)},
                                                0.2f, {engine::PathType::CatmullRom, 10});
         path.SetEase(engine::Ease::InCubic).OnComplete(bulky());
         engine::RotateTween(Object("/B").node(), Vec3(0, 90, 0), 0.1f);
         engine::PathTween(Object("/C").node(), {Vec3(1, 0, 0)}, 1.0f).Kill(false);
         Frames(2);
         path.PathGetDrawPoints(points, 10);
         Frames(20);
       },
       [&] {
         EXPECT_EQ(calls, 1);
         EXPECT_EQ(points.size(), 41u) << "the start and three waypoints, 10 points a segment";
         EXPECT_EQ(Object("/A").node().position(), Vec3(4, 0, 0));
       }},
      {"waits calling back lambdas with large captures and a member", kThree,
       [&] {
         blinker = Object("/C").AddComponent<Blinker>();
         Object("/A").AddComponent<Template::Scripts::Runtime::WaitSystem>();
       },
       [&] {
         auto& wait = *Object("/A").GetComponent<Template::Scripts::Runtime::WaitSystem>();
         wait.WaitRoutine(0.05f, &Object("/B"), bulky());
         wait.WaitFrameRoutine(&Object("/B"), bulky());
         wait.WaitRoutine(0.05f, blinker, &Blinker::Count);
         blinker->StartRoutine(Template::Scripts::Runtime::Utils::WaitForSeconds(0.02f, bulky()));
         Frames(10);
       },
       [&] {
         EXPECT_EQ(calls, 3);
         EXPECT_EQ(blinker->counted, 1);
       }},
      {"a scene event whose listener has large captures", kThree,
       [&] {
         event.RemoveAllListeners();
         event.AddListener(bulky());
       },
       [&] {
         event.Invoke();
         event.Invoke();
       },
       [&] { EXPECT_EQ(calls, 2); }},
      {"a director handed a longer timeline than its own in play",
       R"({"objects": [
         {"name": "Show", "components": [
           {"type": "TimelineDirector", "playableAsset": "one.timeline.json"}],
          "children": [{"name": "A"}, {"name": "B"}, {"name": "C"}]},
         {"name": "Shelf", "components": [
           {"type": "TimelineDirector", "playableAsset": "three.timeline.json"}]}]})",
       [] {},
       [&] {
         auto* show = Object("/Show").GetComponent<engine::TimelineDirector>();
         show->Play(Object("/Shelf").GetComponent<engine::TimelineDirector>()->playableAsset);
         Frames(15);
       },
       [&] { EXPECT_NEAR(Object("/Show/C").node().position().y, 3.0f, 1e-4f); }},
      {"an IK rig first shown in play",
       R"({"objects": [
         {"name": "Char", "active": false, "components": [{"type": "BipedIK",
            "IKPositionWeight": 1, "rightUpperArm": "Shoulder", "rightForearm": "Shoulder/Elbow",
            "rightHand": "Shoulder/Elbow/Hand", "rightHandTarget": "/Target",
            "spine": "Spine", "spineBendWeight": 0.5}],
          "children": [{"name": "Spine"},
            {"name": "Shoulder", "transform": {"position": [0, 1, 0]}, "children": [
            {"name": "Elbow", "transform": {"position": [0.5, 0, 0.05]}, "children": [
              {"name": "Hand", "transform": {"position": [0.5, 0, -0.05]}}]}]}]},
         {"name": "Target", "transform": {"position": [0.3, 1.5, 0.2]}}]})",
       [] {},
       [&] {
         Object("/Char").SetActive(true);
         Frames(3);
       },
       [&] {
         const Vec3 hand = Object("/Char/Shoulder/Elbow/Hand").node().position();
         EXPECT_LT(glm::distance(hand, Vec3(0.3f, 1.5f, 0.2f)), 1e-2f);
       }},
      {"routines started right after a load, a few at once", kThree,
       [&] { blinker = Object("/A").AddComponent<Blinker>(); },
       [&] {
         for (int i = 0; i < 4; ++i) blinker->StartRoutine(blinker->Blink(2));
         Frames(20);
       },
       [&] { EXPECT_EQ(blinker->blinks, 8); }},
      {"a node hung in play on one with room for it", kThree,
       [&] { Object("/A").node().ReserveChildren(1); },
       [&] {
         Object("/B").node().SetParent(&Object("/A").node(), true);
         Frames(1);
       },
       [&] { EXPECT_NE(scene().Find("/A/B"), nullptr); }},
      {"every object of the scene destroyed in one frame", kThree, [] {},
       [&] {
         for (const char* path : {"/A", "/B", "/C"}) engine().Destroy(Object(path));
         Frames(1);
       },
       [&] { EXPECT_EQ(scene().Find("/B"), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls = 0;
    LoadScene(c.scene);
    c.warm();
    EXPECT_EQ(Counting(c.play), 0);
    c.check();
  }
}

// A callable that fits is kept inside through copies and moves.
TEST_F(SteadyAllocations, AnInlineFunctionThatFitsAllocatesNothing) {
  using Small = engine::InlineFunction<int(int), 32>;
  int base = 40;
  std::array<int, 4> fits{1, 2, 3, 4};
  static_assert(Small::FitsInside<decltype([fits](int) { return fits[0]; })>());
  long allocations = Counting([&] {
    Small f = [fits, &base](int x) { return base + x + fits[3]; };
    Small copy = f;
    Small moved = std::move(f);
    EXPECT_EQ(copy(1), 45);
    EXPECT_EQ(moved(2), 46);
  });
  EXPECT_EQ(allocations, 0);
}

}  // namespace
