/*
 * Loads a two-bone arm from scene text, steps frames and compares the hand's position with where
 * target and weight should put it. The fixture looks up the solver and the hand by path, so a test
 * has to load its scene first. Tests then change the target, the weight or the enabled state and
 * look again after more frames.
 */
#include <gtest/gtest.h>

#include "engine/ik/biped_ik.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::Vec3;

// A shoulder at (0, 1, 0) with two bones of 0.5 along +X and a slight bend, and a target.
constexpr const char* kArm = R"({"objects": [
  {"name": "Char", "components": [{"type": "BipedIK", "IKPositionWeight": 1,
     "rightUpperArm": "Shoulder", "rightForearm": "Shoulder/Elbow", "rightHand": "Shoulder/Elbow/Hand",
     "rightHandTarget": "/Target"}],
   "children": [{"name": "Shoulder", "transform": {"position": [0, 1, 0]}, "children": [
     {"name": "Elbow", "transform": {"position": [0.5, 0, 0.05]}, "children": [
       {"name": "Hand", "transform": {"position": [0.5, 0, -0.05]}}]}]}]},
  {"name": "Target", "transform": {"position": [0.3, 1.5, 0.2]}}
]})";

class IkTest : public test::SceneFixture {
 protected:
  IkTest() { engine::RegisterIkTypes(); }
  engine::BipedIK& Ik() { return *Object("/Char").GetComponent<engine::BipedIK>(); }
  Vec3 Hand() { return Object("/Char/Shoulder/Elbow/Hand").node().position(); }
};

TEST_F(IkTest, ReachesAReachableTargetWithinAMillimetre) {
  LoadScene(kArm);
  Frames(1);
  EXPECT_LT(glm::distance(Hand(), Vec3(0.3f, 1.5f, 0.2f)), 1e-3f);
  // Bone lengths are kept.
  const Vec3 elbow = Object("/Char/Shoulder/Elbow").node().position();
  // The upper bone's length is the root of 0.5² + 0.05², about 0.5025.
  EXPECT_NEAR(glm::distance(Vec3(0, 1, 0), elbow), glm::length(Vec3(0.5f, 0, 0.05f)), 1e-4f);
  Frames(20);  // and stays put frame after frame
  EXPECT_LT(glm::distance(Hand(), Vec3(0.3f, 1.5f, 0.2f)), 1e-3f);
}

TEST_F(IkTest, BlendsByMasterWeightWithoutDrifting) {
  LoadScene(kArm);
  const Vec3 animated = Hand();
  struct Case {
    float weight;
  };
  // The weights go up and down, so a blend that started from the last solved pose instead of the
  // animated one would miss.
  for (const Case c : {Case{0.0f}, Case{0.5f}, Case{0.25f}, Case{1.0f}}) {
    Ik().IKPositionWeight = c.weight;
    Frames(5);
    // The animated hand is at (1, 1, 0), so weight 0.5 expects (0.65, 1.25, 0.1).
    const Vec3 expected = animated + (Vec3(0.3f, 1.5f, 0.2f) - animated) * c.weight;
    EXPECT_LT(glm::distance(Hand(), expected), 1e-3f) << c.weight;
  }
}

TEST_F(IkTest, UnreachableTargetStretchesTheArmTowardIt) {
  LoadScene(kArm);
  Object("/Target").node().SetPosition(Vec3(0, 4, 0));
  Frames(1);
  // Two bones of 0.5025 reach 1.005 from the shoulder at y = 1, so the hand stops at y = 2.005,
  // short of 4.
  const float reach = 2.0f * glm::length(Vec3(0.5f, 0, 0.05f));
  EXPECT_LT(glm::distance(Hand(), Vec3(0, 1 + reach, 0)), 1e-3f);
}

TEST_F(IkTest, RunsWhileTimeIsFrozenAndLetsGoWhenDisabled) {
  LoadScene(kArm);
  const Vec3 animated = Hand();
  engine::Time::SetTimeScale(0.0f);
  Frames(1);
  Object("/Target").node().SetPosition(Vec3(0.2f, 1.6f, -0.1f));
  Frames(1);
  EXPECT_LT(glm::distance(Hand(), Vec3(0.2f, 1.6f, -0.1f)), 1e-3f);
  Ik().SetEnabled(false);
  Frames(1);
  // Disabling gives back the animated pose, not the last solved one.
  EXPECT_LT(glm::distance(Hand(), animated), 1e-4f);
}

}  // namespace
