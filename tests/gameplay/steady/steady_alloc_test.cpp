// Frames of play make no heap allocation in what the game's own scripts do again and again:
// switching the ragdoll, checking the prediction line through the pause, asking for the camera's
// flight. What they need is made at load or left by the last time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigid_body.h"
#include "framework/runtime/wait_system.h"
#include "framework/signal/signals.h"
#include "gameplay/camera_handler.h"
#include "gameplay/prediction.h"
#include "gameplay/ragdoll_controller.h"
#include "tests/gameplay/catch_fixture.h"
#include "tests/support/counted_new.h"

namespace gameplay_test {
namespace {

using Project::Scripts::Prediction;
using Project::Scripts::RagdollController;
using Template::Scripts::DI::Utils::CameraHandler;

class SteadyAllocations : public CatchFixture {
 protected:
  void SetUp() override {
    if (!FC_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under a sanitizer";
  }
  template <class F>
  static long Counting(F&& fn) {
    const long before = test::Allocations();
    fn();
    return test::Allocations() - before;
  }
};

// The drag handles carry no collider here: the physics world's own share of showing one is not
// the ragdoll's.
constexpr const char* kCharacter = R"(
  {"name": "Char", "components": [{"type": "Animator", "controller": "char.animator.json"},
                                  {"type": "BipedIK"}, {"type": "RagdollController"}],
   "children": [
     {"name": "Hips", "transform": {"position": [0, 1, 0]}, "components": [{"type": "RigidBody"}],
      "children": [{"name": "Leg", "transform": {"position": [0.2, -0.5, 0]},
                    "components": [{"type": "RigidBody"}]}]},
     {"name": "Handle", "components": [{"type": "MovableOnMouse"}]},
     {"name": "Handle2", "components": [{"type": "MovableOnMouse"}]}]})";

TEST_F(SteadyAllocations, SwitchingTheRagdollAllocatesNothing) {
  WriteFile("char.animator.json", R"({"defaultState": "Idle", "states": [{"name": "Idle",
      "length": 1, "tracks": [{"path": "Hips", "property": "rotation",
                               "keys": [[0, [0, 0, 0]], [1, [0, 10, 0]]]}]}]})");
  LoadLevel(kCharacter);
  Frames(1);
  auto& ragdoll = Component<RagdollController>("/Char");
  // Something joins the scene elsewhere: the next switch searches again, in the room it has.
  scene().CreateObject("Elsewhere");
  long allocations = 0;
  // Each switch in a frame of its own, as in play: the animator's and the solver's lists close
  // the gaps their leaving left at the end of a frame.
  for (int i = 0; i < 3; ++i) {
    allocations += Counting([&] { ragdoll.SetEnableRagdoll(true); });
    EXPECT_FALSE(Object("/Char/Handle2").activeSelf());
    Frames(1);
    allocations += Counting([&] { ragdoll.SetEnableRagdoll(false); });
    EXPECT_TRUE(Object("/Char/Handle2").activeSelf());
    Frames(1);
  }
  EXPECT_EQ(allocations, 0);
}

// Through the pause the line is checked every hundredth of a real second; the hand crossing it
// turns it green (and fires the hint) and back, and the marker is placed again with each line.
TEST_F(SteadyAllocations, ThePausesChecksOfAKeptLineAllocateNothing) {
  LoadLevel(R"({"name": "Enemy", "components": [{"type": "Prediction",
      "_defaultPrediction": "grey.json", "_greenPrediction": "green.json",
      "_predictionScale": 0.2}]},
    {"name": "Hand", "tag": "Player", "transform": {"position": [50, 0, 0]},
     "components": [{"type": "SphereCollider", "radius": 0.3}]},
    {"name": "Handle", "components": [{"type": "MovableOnMouse", "_ikObject": "/Hand"}]})");
  auto& line = Component<Prediction>("/Enemy");
  line.ReserveSpheres(4);
  Frames(1);
  std::vector<Vec3> path = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
  line.CreatePrediction(path);
  Frames(2);
  engine::Time::SetTimeScale(0.0f);
  heard.secondHints.reserve(4);  // the test's own listener
  engine::Node& hand = Object("/Hand").node();
  const auto cross = [&] {
    hand.SetPosition({0, 0, 1.5f});
    Frames(2);
    EXPECT_TRUE(line.green());
    hand.SetPosition({50, 0, 0});
    Frames(2);
    EXPECT_FALSE(line.green());
  };
  cross();  // the first pass of the rays grows the physics world's lists
  EXPECT_EQ(Counting(cross), 0);
  EXPECT_EQ(heard.secondHints.size(), 1u);
}

// Colliders shown in play — a line's spheres, drag handles waking, waiting since the load or
// hidden before — through the freeze and with time running, rays and a trigger meeting them:
// their physics states, shapes and Bullet objects are made at load or kept from the last time.
TEST_F(SteadyAllocations, CollidersShownInPlayAllocateNothing) {
  LoadLevel(R"({"name": "Line", "active": false, "children": [
      {"name": "S0", "transform": {"position": [0, 0, 0]},
       "components": [{"type": "SphereCollider", "radius": 0.2, "isTrigger": true}]},
      {"name": "S1", "transform": {"position": [0, 0, 1]},
       "components": [{"type": "CapsuleCollider", "radius": 0.2, "isTrigger": true}]},
      {"name": "S2", "transform": {"position": [0, 0, 2]},
       "components": [{"type": "BoxCollider", "isTrigger": true}]}]},
    {"name": "Hand", "tag": "Player", "transform": {"position": [50, 0, 0]},
     "components": [{"type": "SphereCollider", "radius": 0.3}]})");
  Frames(2);
  engine::SceneObject& line = Object("/Line");
  engine::Node& hand = Object("/Hand").node();
  std::vector<engine::RaycastHit> hits;
  hits.reserve(8);
  const auto show = [&](float timeScale) {
    engine::Time::SetTimeScale(timeScale);
    line.SetActive(true);
    hand.SetPosition({0, 0, 1});
    Frames(2);
    hits.clear();
    engine::Physics::RaycastAll(engine::Ray{{0, 0, -1}, {0, 0, 1}}, hits, 5.0f, ~0u);
    EXPECT_EQ(hits.size(), 4u);
    line.SetActive(false);
    hand.SetPosition({50, 0, 0});
    Frames(2);
  };
  EXPECT_EQ(Counting([&] { show(0.0f); }), 0) << "first shown since the load";
  EXPECT_EQ(Counting([&] { show(1.0f); }), 0) << "shown again, time running";
  EXPECT_EQ(Counting([&] { show(0.0f); }), 0) << "shown again in the freeze";
  engine::Time::SetTimeScale(1.0f);
}

class EnteredCount final : public engine::Behaviour {
 public:
  int entered = 0;
  void OnTriggerEnter(engine::Collider&) override { ++entered; }
};

struct TaggedAll final : engine::RaycastFilter {
  std::string_view tag() const override { return "Player"; }
  bool Accepts(const engine::Collider&) const override { return true; }
};

// A row of hidden colliders, spheres and capsules, every other one a trigger, each `step` apart
// along x from the origin; and a floor below, shown.
std::string HiddenRow(int count, float step) {
  std::string children;
  for (int i = 0; i < count; ++i) {
    if (i > 0) children += ",";
    children += R"({"name": "C)" + std::to_string(i) + R"(", "transform": {"position": [)" +
                std::to_string(static_cast<float>(i) * step) +
                R"(, 0, 0]}, "components": [{"type": ")" +
                (i % 3 == 0 ? "CapsuleCollider" : "SphereCollider") +
                R"(", "radius": 0.1, "isTrigger": )" + (i % 2 == 0 ? "true" : "false") + "}]}";
  }
  return R"({"name": "Row", "active": false, "children": [)" + children +
         R"(]}, {"name": "Floor", "transform": {"position": [0, -5, 0]},
                 "components": [{"type": "BoxCollider"}]})";
}

// What physics meets for the first time after a load finds its room made then: many colliders
// shown at once (their states, shapes, proxies and tree nodes), a part hung on a body from
// elsewhere, the first batch of filtered rays naming a tag, a trigger's first message to an
// object of many components.
TEST_F(SteadyAllocations, WhatPhysicsMeetsFirstAfterALoadFindsItsRoomMade) {
  std::vector<engine::RaycastHit> hits;
  hits.reserve(256);
  const engine::Ray alongX{{-1, 0, 0}, {1, 0, 0}};
  EnteredCount* count = nullptr;
  struct Case {
    const char* name;
    std::string scene;
    std::function<void()> warm;  // after the load, before the count
    std::function<void()> play;  // counted
    std::function<void()> check;
  };
  const Case cases[] = {
      {"two hundred hidden colliders shown at once, half of them triggers", HiddenRow(200, 0.5f),
       [] {},
       [&] {
         Object("/Row").SetActive(true);
         Frames(2);
         engine::Physics::RaycastAll(alongX, hits, 200.0f, ~0u);
       },
       [&] { EXPECT_EQ(hits.size(), 200u); }},
      {"a collider whose own body goes, hung on another body",
       R"({"name": "Arm", "components": [{"type": "RigidBody", "isKinematic": true}],
           "children": [{"name": "Hand", "components": [{"type": "SphereCollider", "radius": 0.1}]}]},
         {"name": "Ball", "transform": {"position": [3, 0, 0]},
          "components": [{"type": "RigidBody", "isKinematic": true},
                         {"type": "SphereCollider", "radius": 0.1}]})",
       [&] { Object("/Arm").node().ReserveChildren(2); },
       [&] {
         Object("/Ball").node().SetParent(&Object("/Arm").node(), true);
         engine::Destroy(*Object("/Arm/Ball").GetComponent<engine::RigidBody>());
         Frames(2);
         engine::Physics::RaycastAll(alongX, hits, 10.0f, ~0u);
       },
       [&] {
         ASSERT_EQ(hits.size(), 2u);
         EXPECT_EQ(hits[1].collider->attachedRigidbody(),
                   Object("/Arm").GetComponent<engine::RigidBody>());
       }},
      {"the first batch of rays filtered by a tag",
       R"({"name": "Hand", "tag": "Player", "transform": {"position": [2, 0, 0]},
           "components": [{"type": "SphereCollider", "radius": 0.3}]},
         {"name": "Wall", "transform": {"position": [1, 0, 0]}, "components": [{"type": "BoxCollider"}]})",
       [] {},
       [&] {
         const TaggedAll player;
         const engine::Physics::QueryBatch batch;
         engine::Physics::RaycastAll(alongX, hits, player, 10.0f, ~0u);
       },
       [&] {
         ASSERT_EQ(hits.size(), 1u);
         EXPECT_EQ(hits[0].collider->name(), "Hand");
       }},
      {"a trigger's first message, to an object of many components",
       R"({"name": "Gate", "components": [{"type": "SphereCollider", "radius": 0.5, "isTrigger": true}]},
         {"name": "Visitor", "transform": {"position": [5, 0, 0]},
          "components": [{"type": "RigidBody", "isKinematic": true},
                         {"type": "SphereCollider", "radius": 0.2},
                         {"type": "BoxCollider"}, {"type": "BoxCollider"}, {"type": "BoxCollider"}]})",
       [] {},
       [&] {
         Object("/Visitor").node().SetPosition({0, 0, 0});
         Frames(2);
       },
       [&] { EXPECT_GT(count->entered, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hits.clear();
    LoadScene(R"({"objects": [)" + c.scene + "]}");
    if (scene().Find("/Visitor")) count = Object("/Visitor").AddComponent<EnteredCount>();
    c.warm();
    Frames(2);
    EXPECT_EQ(Counting(c.play), 0);
    c.check();
  }
}

// The level's one flight, asked for at its end, after other waits of the level have come and gone
// (they leave their routine frames for the next).
TEST_F(SteadyAllocations, AskingForTheCameraFlightAllocatesNothing) {
  LoadLevel(R"({"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Rig", "components": [{"type": "CameraHandler"}], "children": [
      {"name": "P1", "transform": {"position": [0, 3, -8]}},
      {"name": "P2", "transform": {"position": [2, 4, -6]}}]})");
  Frames(1);
  auto& rig = Component<CameraHandler>("/Rig");
  Component<Template::Scripts::Runtime::WaitSystem>("/System").WaitRoutine(0.05f, &rig, [] {});
  Frames(10);
  EXPECT_EQ(Counting([&] { rig.TriggerFinishAnimation({0.1f}); }), 0);
}

}  // namespace
}  // namespace gameplay_test
