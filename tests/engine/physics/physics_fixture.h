/*
 * The fixture's constructor registers the component types before a test's body runs, so the scene
 * text given to LoadScene can name them. Ray tests load the shared row, cast through it and
 * compare the hits as a list of names.
 */
#pragma once

// What the physics tests share: a scene fixture that knows the physics types and a probe that
// records trigger entry, and a row of colliders for rays.

#include <string>
#include <vector>

#include "engine/core/type_registry.h"
#include "engine/physics/colliders.h"
#include "engine/physics/joints.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "tests/support/scene_fixture.h"

namespace physics_test {

using engine::Vec3;

// Records the trigger-enter messages its object receives.
class TriggerProbe final : public engine::Component {
 public:
  std::vector<std::string> entered;
  void OnTriggerEnter(engine::Collider& other) override { entered.push_back(other.name()); }
};

class PhysicsTest : public test::SceneFixture {
 protected:
  PhysicsTest() {
    engine::RegisterPhysicsTypes();
    engine::TypeRegistry::Instance().Register<TriggerProbe>("TriggerProbe");
  }
  // The object at the path must carry a TriggerProbe, since the pointer is dereferenced unchecked.
  TriggerProbe& Probe(const std::string& path) {
    return *Object(path).GetComponent<TriggerProbe>();
  }
};

// Listed out of distance order, so a sorted result is not just file order. From z = -1 along +z a
// ray can meet Trigger, Near and Far; between them stand one collider on layer 2 and one inactive,
// and Aside is 5 off the line.
inline constexpr const char* kRayRow = R"({"objects": [
  {"name": "Far", "transform": {"position": [0, 0, 9]}, "components": [{"type": "BoxCollider"}]},
  {"name": "Trigger", "transform": {"position": [0, 0, 3]}, "components": [{"type": "SphereCollider", "isTrigger": true}]},
  {"name": "Near", "transform": {"position": [0, 0, 6]}, "components": [
    {"type": "RigidBody", "isKinematic": true}, {"type": "CapsuleCollider", "radius": 0.5, "height": 2}]},
  {"name": "IgnoreRaycast", "layer": 2, "transform": {"position": [0, 0, 4.5]}, "components": [{"type": "BoxCollider"}]},
  {"name": "Hidden", "active": false, "transform": {"position": [0, 0, 7.5]}, "components": [{"type": "BoxCollider"}]},
  {"name": "Aside", "transform": {"position": [5, 0, 6]}, "components": [{"type": "BoxCollider"}]}
]})";

// Keeps the order of the hits, so comparing the result checks sorting as well as membership.
inline std::vector<std::string> Names(const std::vector<engine::RaycastHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.collider->name());
  return out;
}

}  // namespace physics_test
