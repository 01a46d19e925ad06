/*
 * Builds ready-to-use scene objects for the built-in shapes: each gets a renderer showing the
 * shape and a collider sized by the switch on its type. Flat shapes get a thin box, shifted so
 * that one face coincides with the drawn surface.
 */
#include "engine/render/primitives.h"

#include "engine/core/engine.h"
#include "engine/physics/colliders.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

namespace {

constexpr float kSheetThickness = 0.1f;

}  // namespace

SceneObject& CreatePrimitive(PrimitiveType type, Node* parent) {
  // Indexed by the enum's value, so the order must follow PrimitiveType.
  static constexpr const char* kNames[] = {"Sphere", "Capsule", "Cylinder",
                                           "Cube",   "Plane",   "Quad"};
  SceneObject& object =
      SceneManager::GetActiveScene().CreateObject(kNames[static_cast<int>(type)], parent);
  object.AddComponent<MeshRenderer>()->mesh = type;
  switch (type) {
    case PrimitiveType::Sphere:
      object.AddComponent<SphereCollider>()->radius = 0.5f;
      break;
    case PrimitiveType::Capsule:
    case PrimitiveType::Cylinder: {
      auto* c = object.AddComponent<CapsuleCollider>();
      c->radius = 0.5f;
      c->height = 2.0f;
      c->direction = 1;
      break;
    }
    case PrimitiveType::Cube:
      object.AddComponent<BoxCollider>()->size = Vec3(1.0f);
      break;
    case PrimitiveType::Plane: {
      // The top face lies on the plane, so things resting on it sit where they are drawn.
      auto* c = object.AddComponent<BoxCollider>();
      c->size = Vec3(10.0f, kSheetThickness, 10.0f);
      // Half the thickness down: with 0.1 the box spans y from -0.1 to 0.
      c->center = Vec3(0.0f, -kSheetThickness / 2, 0.0f);
      break;
    }
    case PrimitiveType::Quad: {
      auto* c = object.AddComponent<BoxCollider>();
      c->size = Vec3(1.0f, 1.0f, kSheetThickness);
      // The box spans z from 0 to 0.1, so its z = 0 face lies on the quad.
      c->center = Vec3(0.0f, 0.0f, kSheetThickness / 2);
      break;
    }
  }
  return object;
}

}  // namespace engine
