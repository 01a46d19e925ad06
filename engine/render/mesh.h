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

// Levels of detail of the round shapes (sphere, capsule, cylinder): 0 is the finest, each
// next one has fewer segments around. The flat shapes are the same at every level.
inline constexpr int kMeshDetails = 4;

// Built once per process; the returned mesh lives as long as the program. `detail` is clamped
// to the levels there are.
const Mesh& PrimitiveMesh(PrimitiveType type, int detail = 0);

// The coarsest level whose outline, for a round shape `radiusPixels` across on screen (radius),
// differs from the finest by less than a pixel.
int MeshDetailFor(float radiusPixels);

}  // namespace engine
