/*
 * Measures how much of a 60 Hz frame the engine spends on one physics step and on one frame of
 * animation. Each benchmark builds its level in code on a headless engine, fetches the modules it
 * needs and calls them directly, so nothing else of a frame is in the time. Both levels keep the
 * work going: the ragdoll is lifted again at intervals, and finished tweens are replaced. The
 * result appears as the counter frame_share_%.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/timeline.h"
#include "engine/core/engine.h"
#include "engine/ik/biped_ik.h"
#include "engine/physics/colliders.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/tween/tween.h"

namespace {

using engine::Vec3;

// One frame at 60 Hz: about 16,666,667 ns.
constexpr double kFrameBudgetNs = 1e9 / 60.0;

engine::EngineOptions Headless() {
  engine::EngineOptions o;
  o.fixedStep = true;
  o.seeded = true;
  o.seed = 7;
  return o;
}

// A level: floor and props (static boxes), two goal triggers, a kinematic trigger ball and a
// 12-bone ragdoll chained with cone-twist joints.
struct Level {
  // The engine must stay the first member, because the initializer of scene already calls it.
  engine::Engine engine{Headless()};
  engine::Scene& scene = engine.CreateEmptyScene("bench");
  engine::SceneObject* ragdollRoot = nullptr;

  Level() {
    auto& floor = scene.CreateObject("Floor");
    floor.node().SetLocalScale(Vec3(40, 1, 40));
    floor.node().SetPosition(Vec3(0, -0.5f, 0));
    floor.AddComponent<engine::BoxCollider>();
    // A grid of five by five, three units apart; i / 5 is meant as integer division. Prop 7 is
    // column 2, row 1, so it stands at x = 0, z = 7.
    for (int i = 0; i < 25; ++i) {
      auto& prop = scene.CreateObject("Prop" + std::to_string(i));
      prop.node().SetPosition(
          Vec3(static_cast<float>(i % 5) * 3 - 6, 0.5f, static_cast<float>(i / 5) * 3 + 4));
      prop.AddComponent<engine::BoxCollider>();
    }
    for (int i = 0; i < 2; ++i) {
      auto& goal = scene.CreateObject("Goal" + std::to_string(i));
      goal.node().SetPosition(Vec3(static_cast<float>(i) * 4 - 2, 1, -3));
      goal.node().SetLocalScale(Vec3(2, 2, 0.1f));
      goal.AddComponent<engine::BoxCollider>()->isTrigger = true;
    }
    auto& ball = scene.CreateObject("Ball");
    ball.node().SetPosition(Vec3(0, 1.5f, 6));
    auto* ballBody = ball.AddComponent<engine::RigidBody>();
    ballBody->isKinematic = true;
    ball.AddComponent<engine::SphereCollider>()->isTrigger = true;

    // previous and parent carry the last bone's body and node into the next pass. Bone 0 has
    // neither, so it becomes the root without a joint, and 12 bones get 11 joints.
    engine::RigidBody* previous = nullptr;
    engine::Node* parent = nullptr;
    for (int i = 0; i < 12; ++i) {
      auto& bone = scene.CreateObject("Bone" + std::to_string(i), parent);
      if (!ragdollRoot) ragdollRoot = &bone;
      // Each bone sits 0.05 further along x and 0.2 lower than the one before; bone 11 ends at x =
      // 0.55, y = 0.8.
      bone.node().SetPosition(
          Vec3(0.05f * static_cast<float>(i), 3.0f - 0.2f * static_cast<float>(i), 0));
      auto* capsule = bone.AddComponent<engine::CapsuleCollider>();
      capsule->radius = 0.08f;
      capsule->height = 0.3f;
      auto* body = bone.AddComponent<engine::RigidBody>();
      if (previous) {
        auto* joint = bone.AddComponent<engine::CharacterJoint>();
        joint->connectedBody = previous;
        // Half of the 0.2 drop between bones, which puts the joint midway in height between the
        // two.
        joint->anchor = Vec3(0, 0.1f, 0);
        joint->axis = Vec3(0, 1, 0);
      }
      // Updated only after the joint is made; earlier, the bone would be connected to itself.
      previous = body;
      parent = &bone.node();
    }
    auto& world = engine.Module<engine::PhysicsWorld>();
    // Done here so that taking in the new objects is not charged to the first timed step.
    world.Sync();
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  Level level;
  auto& world = level.engine.Module<engine::PhysicsWorld>();
  int n = 0;
  for (auto _ : state) {
    // Every 150 steps of 0.02 s, so after three simulated seconds. The other bones hang below the
    // root in the node tree, so moving the root is enough. The pause keeps the lift itself out of
    // the time.
    if (++n % 150 == 0) {
      // Lift the ragdoll again so it keeps falling and colliding instead of sleeping.
      state.PauseTiming();
      level.ragdollRoot->node().SetPosition(Vec3(0, 3, 0));
      state.ResumeTiming();
    }
    world.FixedStep(0.02f);
  }
  // The level adds 41 colliders (floor, 25 props, 2 goals, ball, 12 capsules) and 13 bodies (the
  // ball and 12 bones).
  state.counters["colliders"] = static_cast<double>(world.colliderCount());
  state.counters["bodies"] = static_cast<double>(world.bodyCount());
  // The inverted rate comes out as seconds per iteration divided by the counter's value. That
  // value is the frame budget in seconds over 100, about 0.000167, so the quotient is a
  // percentage: a step of 1 ms shows as 6.
  state.counters["frame_share_%"] =
      benchmark::Counter(kFrameBudgetNs / 1e11, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_PhysicsStep);

// A character with 20 animated bones, two enemies with 10 each, an intro timeline, two tweens
// (ball throw and camera), and the biped IK with both hands.
struct Animated {
  engine::Engine engine{Headless()};
  engine::Scene& scene = engine.CreateEmptyScene("bench");
  engine::SceneObject* ball = nullptr;
  engine::SceneObject* camera = nullptr;

  // Builds two looping states with one rotation track per bone. There are no transitions and the
  // default state is 0, so "Idle" plays throughout and "Left" only adds to what gets bound.
  static std::shared_ptr<const engine::AnimatorController> Controller(int bones) {
    auto c = std::make_shared<engine::AnimatorController>();
    for (const char* name : {"Idle", "Left"}) {
      engine::AnimatorController::State s;
      s.name = name;
      // Has to be the hash of the name, since Animator::Play finds a state by hash.
      s.hash = engine::StringToHash(name);
      s.loop = true;
      s.length = 2.0f;
      for (int b = 0; b < bones; ++b) {
        engine::Track t;
        // Must match the child names that Rig gives its bones, or the track has no node to move.
        t.path = "Bone" + std::to_string(b);
        t.property = "rotation";
        t.writer = engine::FindAnimProperty("rotation");
        // Keys at 0, 0.5, 1, 1.5 and 2 s, so the last one falls on the state's length. The first
        // value climbs from 0 to 40, while the second stays fixed for each bone.
        for (int k = 0; k < 5; ++k) {
          engine::Keyframe kf;
          kf.time = 0.5f * static_cast<float>(k);
          kf.values[0] = 10.0f * static_cast<float>(k);
          kf.values[1] = 5.0f * static_cast<float>(b);
          t.keys.push_back(kf);
        }
        s.tracks.push_back(std::move(t));
      }
      c->states.push_back(std::move(s));
    }
    return c;
  }

  engine::SceneObject& Rig(const std::string& name, int bones) {
    auto& root = scene.CreateObject(name);
    for (int b = 0; b < bones; ++b) {
      auto& bone = scene.CreateObject("Bone" + std::to_string(b), &root.node());
      bone.node().SetLocalPosition(Vec3(0.3f, 0, 0));
    }
    auto* a = root.AddComponent<engine::Animator>();
    // Setting this after the component exists is fine: Advance compares the pointer with the
    // controller it has bound and binds again when they differ.
    a->controller = Controller(bones);
    return root;
  }

  Animated() {
    auto& hero = Rig("Hero", 20);
    Rig("Enemy1", 10);
    Rig("Enemy2", 10);
    // Arms: shoulder, elbow, hand chains under the hero, and their targets.
    auto* ik = hero.AddComponent<engine::BipedIK>();
    // Side 0 is the left arm, mirrored by x = -1. The elbow's 0.02 offset in z keeps the arm from
    // being perfectly straight. The target lies about 0.41 from the shoulder, within the arm's
    // reach of about 0.60.
    for (int side = 0; side < 2; ++side) {
      const float x = side == 0 ? -1.0f : 1.0f;
      auto& shoulder = scene.CreateObject("Shoulder", &hero.node());
      shoulder.node().SetLocalPosition(Vec3(0.2f * x, 1.4f, 0));
      auto& elbow = scene.CreateObject("Elbow", &shoulder.node());
      elbow.node().SetLocalPosition(Vec3(0.3f * x, 0, 0.02f));
      auto& hand = scene.CreateObject("Hand", &elbow.node());
      hand.node().SetLocalPosition(Vec3(0.3f * x, 0, -0.02f));
      auto& target = scene.CreateObject("Target");
      target.node().SetPosition(Vec3(0.4f * x, 1.6f, 0.3f));
      (side == 0 ? ik->leftUpperArm : ik->rightUpperArm) = &shoulder.node();
      (side == 0 ? ik->leftForearm : ik->rightForearm) = &elbow.node();
      (side == 0 ? ik->leftHand : ik->rightHand) = &hand.node();
      (side == 0 ? ik->leftHandTarget : ik->rightHandTarget) = &target.node();
    }
    camera = &scene.CreateObject("Camera");
    auto timeline = std::make_shared<engine::TimelineData>();
    engine::Track t;
    t.path = "/Camera";
    t.property = "position";
    t.writer = engine::FindAnimProperty("position");
    // The camera moves 10 units in z over 100 s, which is 6,000 frames at 60 Hz. The track writes
    // position only, so it does not clash with the tween that turns the camera.
    t.keys = {{0.0f, {0, 0, 0, 0}}, {100.0f, {0, 0, 10, 0}}};
    timeline->tracks.push_back(t);
    timeline->duration = 100.0f;
    timeline->markers.push_back({50.0f, "SlowMo"});
    auto* director = scene.CreateObject("Director").AddComponent<engine::TimelineDirector>();
    director->Play(timeline);
    ball = &scene.CreateObject("Ball");
  }

  engine::Tween throwTween;
  engine::Tween cameraTween;
  // Replaces just the tweens that are no longer active, so calling it each frame is cheap. The
  // throw lasts 1 s and the camera turn 2 s, or about 60 and 120 frames.
  void Restart() {
    if (!throwTween.IsActive()) {
      // Back to the first point of the path, where the next throw begins.
      ball->node().SetPosition(Vec3(0, 1, 10));
      throwTween =
          engine::PathTween(ball->node(), {Vec3(0, 1, 10), Vec3(1, 3, 5), Vec3(0, 1, 0)}, 1.0f);
      throwTween.SetEase(engine::Ease::InCubic);
    }
    if (!cameraTween.IsActive()) {
      cameraTween = engine::RotateTween(camera->node(), Vec3(0, 30, 0), 2.0f);
    }
  }
};

void BM_AnimationFrame(benchmark::State& state) {
  Animated level;
  level.Restart();
  auto& tweens = level.engine.Module<engine::TweenManager>();
  auto& animators = level.engine.Module<engine::AnimatorModule>();
  auto& timelines = level.engine.Module<engine::TimelineModule>();
  auto& ik = level.engine.Module<engine::IkModule>();
  const float dt = 1.0f / 60.0f;
  for (auto _ : state) {
    // IK runs last, so it solves on the poses the other modules have written for this frame.
    tweens.Animate(dt, dt);
    animators.Animate(dt, dt);
    timelines.Animate(dt, dt);
    ik.Animate(dt, dt);
    level.Restart();  // new tweens only when one has finished (once a second)
  }
  // The same percentage as in BM_PhysicsStep: a frame of 50 microseconds shows as 0.3.
  state.counters["frame_share_%"] =
      benchmark::Counter(kFrameBudgetNs / 1e11, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimationFrame);

}  // namespace

BENCHMARK_MAIN();
