#include "engine/render/mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr std::size_t kPrimitiveTypes = 6;
// Segments around the round shapes at each level of detail, finest first.
constexpr int kDetailSegments[kMeshDetails] = {32, 20, 12, 8};
// How far, in pixels, a coarser level's outline may stray from the finest one's.
constexpr float kSilhouetteError = 0.75f;

// Corners go counter-clockwise as seen from the side `n` points to; the quad is split along a-c.
// Its four vertices are its own, so neighbouring faces keep hard edges.
void AddQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  for (const Vec3& p : {a, b, c, d}) m.vertices.push_back({p, n});
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

// Rings from the bottom pole to the top pole; `profile(t)` gives (radius, y, normal y-tilt).
template <class Profile>
void AddLathe(Mesh& m, int rings, int segments, Profile profile) {
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  for (int r = 0; r <= rings; ++r) {
    float radius = 0.0f;
    float y = 0.0f;
    Vec2 n2{0.0f};  // (outward, up) of the surface normal
    // The profile gets the ring number and must set a normal that is not zero, or the normalize
    // below has no direction to work with.
    profile(r, radius, y, n2);
    // Runs to `segments` inclusive: the last vertex repeats the first one's place, so the index
    // loop needs no wrap-around. 20 rings of 32 segments make 21 * 33 = 693 vertices.
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const Vec3 dir(std::sin(a), 0.0f, std::cos(a));
      Vertex v;
      v.position = Vec3(dir.x * radius, y, dir.z * radius);
      v.normal = glm::normalize(Vec3(dir.x * n2.x, n2.y, dir.z * n2.x));
      m.vertices.push_back(v);
    }
  }
  const auto stride = static_cast<std::uint32_t>(segments + 1);
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t i0 =
          base + static_cast<std::uint32_t>(r) * stride + static_cast<std::uint32_t>(s);
      // The vertex straight above i0, one ring up. With 32 segments and base 0, the first cell is
      // 0, 1, 33 and 33, 1, 34.
      const std::uint32_t i1 = i0 + stride;
      // Counter-clockwise from outside: around +Y the angle grows from +Z towards +X.
      for (std::uint32_t i : {i0, i0 + 1, i1, i1, i0 + 1, i1 + 1}) m.indices.push_back(i);
    }
  }
}

// A fan around a centre vertex. The rim has its own vertices, since its normals point along Y
// while those of a side wall point outward. Facing down swaps the last two indices to turn the
// winding round.
void AddDisc(Mesh& m, float y, float radius, int segments, bool up) {
  const auto centre = static_cast<std::uint32_t>(m.vertices.size());
  const Vec3 n(0.0f, up ? 1.0f : -1.0f, 0.0f);
  m.vertices.push_back({Vec3(0.0f, y, 0.0f), n});
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
    m.vertices.push_back({Vec3(std::sin(a) * radius, y, std::cos(a) * radius), n});
  }
  for (int s = 0; s < segments; ++s) {
    const std::uint32_t a = centre + 1 + static_cast<std::uint32_t>(s);
    if (up) {
      for (std::uint32_t i : {centre, a, a + 1}) m.indices.push_back(i);
    } else {
      for (std::uint32_t i : {centre, a + 1, a}) m.indices.push_back(i);
    }
  }
}

Mesh Build(PrimitiveType type, int detail) {
  Mesh m;
  m.type = type;
  const int segments = kDetailSegments[detail];
  switch (type) {
    case PrimitiveType::Cube: {
      const float h = 0.5f;
      for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
          Vec3 n(0.0f);
          n[axis] = static_cast<float>(sign);
          // Two tangents whose cross product points along n.
          Vec3 u(0.0f), v(0.0f);
          u[(axis + 1) % 3] = 1.0f;
          v[(axis + 2) % 3] = 1.0f;
          if (sign < 0) std::swap(u, v);
          const Vec3 c = n * h;
          AddQuad(m, c - u * h - v * h, c + u * h - v * h, c + u * h + v * h, c - u * h + v * h, n);
        }
      }
      break;
    }
    case PrimitiveType::Sphere: {
      // Even, so a ring runs round the equator at every level.
      const int rings = 2 * std::max(segments * 5 / 16, 2);
      AddLathe(m, rings, segments, [&](int r, float& radius, float& y, Vec2& n) {
        const float phi = kPi * static_cast<float>(r) / static_cast<float>(rings) - kPi / 2;
        radius = 0.5f * std::cos(phi);
        y = 0.5f * std::sin(phi);
        n = Vec2(std::cos(phi), std::sin(phi));
      });
      break;
    }
    case PrimitiveType::Capsule: {
      // Two hemispheres of radius 0.5 joined by a straight part from y = -0.5 to 0.5.
      const int half = std::max(segments * 5 / 16, 2);
      AddLathe(m, 2 * half + 1, segments, [&](int r, float& radius, float& y, Vec2& n) {
        const bool top = r > half;
        const int k = top ? r - 1 : r;
        const float phi = kPi * static_cast<float>(k) / static_cast<float>(2 * half) - kPi / 2;
        radius = 0.5f * std::cos(phi);
        y = 0.5f * std::sin(phi) + (top ? 0.5f : -0.5f);
        n = Vec2(std::cos(phi), std::sin(phi));
      });
      break;
    }
    case PrimitiveType::Cylinder:
      AddLathe(m, 1, segments, [&](int r, float& radius, float& y, Vec2& n) {
        radius = 0.5f;
        y = r == 0 ? -1.0f : 1.0f;
        n = Vec2(1.0f, 0.0f);
      });
      AddDisc(m, 1.0f, 0.5f, segments, true);
      AddDisc(m, -1.0f, 0.5f, segments, false);
      break;
    case PrimitiveType::Plane: {
      // 10x10 cells so per-vertex effects (the rounding shader) have something to bend.
      const int cells = 10;
      const auto base = static_cast<std::uint32_t>(m.vertices.size());
      for (int z = 0; z <= cells; ++z) {
        for (int x = 0; x <= cells; ++x) {
          m.vertices.push_back(
              {Vec3(static_cast<float>(x) - 5.0f, 0.0f, static_cast<float>(z) - 5.0f),
               Vec3(0.0f, 1.0f, 0.0f)});
        }
      }
      const std::uint32_t stride = cells + 1;
      for (std::uint32_t z = 0; z < cells; ++z) {
        for (std::uint32_t x = 0; x < cells; ++x) {
          const std::uint32_t i = base + z * stride + x;
          for (std::uint32_t k : {i, i + stride, i + 1, i + 1, i + stride, i + stride + 1}) {
            m.indices.push_back(k);
          }
        }
      }
      break;
    }
    case PrimitiveType::Quad:
      AddQuad(m, Vec3(-0.5f, -0.5f, 0.0f), Vec3(-0.5f, 0.5f, 0.0f), Vec3(0.5f, 0.5f, 0.0f),
              Vec3(0.5f, -0.5f, 0.0f), Vec3(0.0f, 0.0f, -1.0f));
      break;
  }
  m.boundsMin = m.boundsMax = m.vertices.front().position;
  for (const Vertex& v : m.vertices) {
    m.boundsMin = glm::min(m.boundsMin, v.position);
    m.boundsMax = glm::max(m.boundsMax, v.position);
  }
  return m;
}

}  // namespace

const Mesh& PrimitiveMesh(PrimitiveType type, int detail) {
  static const auto meshes = [] {
    std::array<std::array<Mesh, kMeshDetails>, kPrimitiveTypes> all;
    for (std::size_t t = 0; t < all.size(); ++t) {
      for (int d = 0; d < kMeshDetails; ++d) {
        all[t][static_cast<std::size_t>(d)] = Build(static_cast<PrimitiveType>(t), d);
      }
    }
    return all;
  }();
  detail = std::clamp(detail, 0, kMeshDetails - 1);
  return meshes[static_cast<std::size_t>(type)][static_cast<std::size_t>(detail)];
}

int MeshDetailFor(float radiusPixels) {
  // A circle drawn with n segments strays from the true one by r (1 - cos(pi / n)), about
  // r * 4.93 / n^2: the coarsest level that keeps that under kSilhouetteError pixels.
  for (int d = kMeshDetails - 1; d > 0; --d) {
    const auto n = static_cast<float>(kDetailSegments[d]);
    if (radiusPixels * 4.93f / (n * n) <= kSilhouetteError) return d;
  }
  return 0;
}

}  // namespace engine
