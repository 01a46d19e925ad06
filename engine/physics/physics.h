#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Collider;
class RigidBody;

struct RaycastHit {
  float distance = 0.0f;
  Vec3 point{0.0f};
  Vec3 normal{0.0f};
  Collider* collider = nullptr;  // valid until the end of the frame; its object is the hit object
};

// Which colliders a query wants. The others are passed over before any exact shape test, so a
// query that looks for a few colliders among many pays only for those.
class RaycastFilter {
 public:
  virtual bool Accepts(const Collider& collider) const = 0;
  // The tag of the objects whose colliders it may accept, or empty when any may be. A filter that
  // names one is asked only about the colliders on objects with that tag, which the physics world
  // keeps apart: a batch looking for a few tagged colliders costs nothing for the untagged
  // thousands around them.
  virtual std::string_view tag() const { return {}; }

 protected:
  ~RaycastFilter() = default;
};

// Static access to the active engine's physics world, as game code reads it.
class Physics {
 public:
  static constexpr int kIgnoreRaycastLayer = 2;
  // Every layer but "Ignore Raycast".
  static constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // Every collider the ray meets within `maxDistance`, triggers included, nearest first. Node
  // changes are synced first, so a ray while time is frozen sees objects where they are now.
  static std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction,
                                            float maxDistance = kInfinity,
                                            std::uint32_t layerMask = kDefaultRaycastLayers);
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                            std::uint32_t layerMask = kDefaultRaycastLayers);
  // The same into a caller-owned list (cleared first), for per-frame callers.
  static void RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits,
                         float maxDistance = kInfinity,
                         std::uint32_t layerMask = kDefaultRaycastLayers);
  // Only the hits of colliders `filter` accepts, as if the others were taken out of the list.
  static void RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, const RaycastFilter& filter,
                         float maxDistance = kInfinity,
                         std::uint32_t layerMask = kDefaultRaycastLayers);
  // The nearest hit, if any.
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                      std::uint32_t layerMask = kDefaultRaycastLayers);

  // The 32×32 layer matrix: whether colliders on two layers collide and trigger each other.
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);

  static Vec3 gravity();
  static void SetGravity(const Vec3& g);

  // Pushes node changes into the physics world now (steps and queries do it themselves).
  static void SyncTransforms();

  // Queries made while one lives share a single sync of the world, for a caller that asks many
  // questions in a row and changes nothing in between (a line of rays, say). Filtered rays of a
  // batch ask their filter about each collider once, on the first ray that uses it, and then
  // test only the colliders it accepted.
  class QueryBatch {
   public:
    QueryBatch();
    ~QueryBatch();
    QueryBatch(const QueryBatch&) = delete;
    QueryBatch& operator=(const QueryBatch&) = delete;
  };
};

}  // namespace engine
