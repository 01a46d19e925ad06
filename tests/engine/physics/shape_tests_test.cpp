// Direct shape overlaps: a trigger meets a volume exactly when the two overlap.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include "tests/engine/physics/physics_fixture.h"

namespace physics_test {
namespace {

// Shapes a hair inside and a hair outside touching: a trigger meets the other volume exactly
// when they overlap, whichever way the pair is worked out.
struct TouchCase {
  const char* name;
  const char* trigger;  // a kinematic trigger's collider and pose, at the origin
  const char* other;    // a static collider, placed by `at` along X
  const char* rotation;
  float touchingAt;  // the X at which the two just touch
};

void PrintTo(const TouchCase& c, std::ostream* os) {
  *os << c.name;
}

class TriggerTouch : public PhysicsTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(TriggerTouch, MeetsExactlyWhenTheVolumesOverlap) {
  const TouchCase& c = GetParam();
  for (const float gap : {-0.01f, 0.01f}) {
    LoadScene(std::string(R"({"objects": [{"name": "Trigger", "components": [
        {"type": "RigidBody", "isKinematic": true, "useGravity": false}, )") +
              c.trigger + R"(, {"type": "TriggerProbe"}]},
        {"name": "Other", "transform": {"position": [)" +
              std::to_string(c.touchingAt + gap) + R"(, 0, 0], "rotation": )" + c.rotation +
              R"(}, "components": [)" + c.other + "]}]}");
    Frames(2);
    EXPECT_EQ(Probe("/Trigger").entered.size(), gap < 0 ? 1u : 0u) << "gap " << gap;
  }
}

constexpr const char* kTriggerSphere =
    R"({"type": "SphereCollider", "radius": 0.5, "isTrigger": true})";
constexpr const char* kTriggerCapsuleZ =
    R"({"type": "CapsuleCollider", "radius": 0.25, "height": 3, "direction": 2, "isTrigger": true})";

INSTANTIATE_TEST_SUITE_P(
    Shapes, TriggerTouch,
    ::testing::Values(
        TouchCase{"SphereSphere", kTriggerSphere, R"({"type": "SphereCollider", "radius": 0.3})",
                  "[0, 0, 0]", 0.8f},
        // Beside the capsule's side, then beyond the end of a capsule lying along X.
        TouchCase{"SphereCapsuleSide", kTriggerSphere,
                  R"({"type": "CapsuleCollider", "radius": 0.2, "height": 2})", "[0, 0, 0]", 0.7f},
        TouchCase{"SphereCapsuleEnd", kTriggerSphere,
                  R"({"type": "CapsuleCollider", "radius": 0.2, "height": 2, "direction": 0})",
                  "[0, 0, 0]", 1.5f},
        // Crossed capsules, and one lying along X whose near end comes closest.
        TouchCase{"CapsuleCapsuleCrossed", kTriggerCapsuleZ,
                  R"({"type": "CapsuleCollider", "radius": 0.15, "height": 2})", "[0, 0, 0]", 0.4f},
        TouchCase{"CapsuleCapsuleEndOn", kTriggerCapsuleZ,
                  R"({"type": "CapsuleCollider", "radius": 0.15, "height": 2.3, "direction": 0})",
                  "[0, 0, 0]", 1.4f},
        // A box turned 45 degrees shows the sphere its edge; a capsule's side meets its face.
        TouchCase{"SphereBoxEdge", kTriggerSphere, R"({"type": "BoxCollider", "size": [1, 1, 1]})",
                  "[0, 45, 0]", 0.5f + 0.70710678f},
        TouchCase{"CapsuleBoxFace", kTriggerCapsuleZ,
                  R"({"type": "BoxCollider", "size": [1, 1, 1]})", "[0, 0, 0]", 0.75f}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace physics_test
