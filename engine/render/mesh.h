#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// The built-in shapes, sized like the usual editor primitives: unit cube, sphere of radius 0.5,
// capsule and cylinder 2 tall with radius 0.5 along Y, a 10x10 plane facing up, a unit quad
// facing -Z.
enum class PrimitiveType : std::uint8_t { Sphere, Capsule, Cylinder, Cube, Plane, Quad };

struct Vertex {
  Vec3 position;
  Vec3 normal;
};

// Triangle list; front faces wind counter-clockwise seen from outside in a right-handed view.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  Vec3 boundsMin{0.0f};
  Vec3 boundsMax{0.0f};
  PrimitiveType type = PrimitiveType::Cube;
};

// Built once per process; the returned mesh lives as long as the program.
const Mesh& PrimitiveMesh(PrimitiveType type);

}  // namespace engine
