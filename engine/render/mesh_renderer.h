#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

template <>
struct EnumNames<PrimitiveType> {
  static constexpr const char* kTypeName = "PrimitiveType";
  static constexpr const char* kNames[] = {"Sphere", "Capsule", "Cylinder",
                                           "Cube",   "Plane",   "Quad"};
};

// Draws one of the built-in meshes with a material. Without a material it draws plain white.
class MeshRenderer final : public Component {
 public:
  PrimitiveType mesh = PrimitiveType::Cube;
  MaterialPtr material;
  // Multiplies the material colour: one material file can serve differently tinted objects.
  Color color{1.0f};
  bool castShadows = true;
  bool receiveShadows = true;

  const Mesh& meshData() const { return PrimitiveMesh(mesh); }
};

// The sun: light travels along the node's forward.
class Light final : public Component {
 public:
  Color color{1.0f, 0.97f, 0.9f, 1.0f};
  float intensity = 1.0f;
  bool shadows = true;
  // 0 = no darkening in shadow, 1 = shadowed parts lose all direct light.
  float shadowStrength = 0.55f;
};

}  // namespace engine
