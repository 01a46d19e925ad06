/*
 * Tells whether a screen point lies on the character as drawn. The constructor gathers the meshes
 * with a matrix into each one's own space, and Covers carries the camera's ray into those spaces
 * and tests triangles there, so no vertex has to be transformed. The matrices are copied at
 * construction, so a picture goes stale once the character moves. It holds the camera and the
 * meshes by address, and both must outlive it.
 */
#include "app/bot/coverage.h"

#include <cmath>

#include "app/bot/eyes.h"
#include "gameplay/movable_on_mouse.h"
#include "gameplay/player.h"

namespace app::bot {

namespace {

// Möller–Trumbore: whether the ray from `o` along `d` meets the triangle in front of `o`.
bool RayMeetsTriangle(const engine::Vec3& o, const engine::Vec3& d, const engine::Vec3& a,
                      const engine::Vec3& b, const engine::Vec3& c) {
  const engine::Vec3 ab = b - a;
  const engine::Vec3 ac = c - a;
  const engine::Vec3 p = glm::cross(d, ac);
  const float det = glm::dot(ab, p);
  // The absolute value lets triangles of either winding count as hits.
  if (std::abs(det) < 1e-12f) return false;  // the ray runs along the triangle's plane
  const float inv = 1.0f / det;
  const engine::Vec3 s = o - a;
  const float u = glm::dot(s, p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  const engine::Vec3 q = glm::cross(s, ab);
  const float v = glm::dot(d, q) * inv;
  // Each weight can be in range while the point is outside: u = 0.7 and v = 0.5 add up to 1.2,
  // beyond the edge opposite `a`.
  if (v < 0.0f || u + v > 1.0f) return false;
  return glm::dot(ac, q) * inv > 0.0f;
}

}  // namespace

CharacterPicture::CharacterPicture(const engine::Camera& camera) : camera_(camera) {
  std::vector<engine::MeshRenderer*> renderers;
  for (const auto* player : Shown<Project::Scripts::Player>()) {
    renderers.clear();
    player->sceneObject().GetComponentsInChildren(renderers);
    for (const engine::MeshRenderer* r : renderers) {
      if (!r->enabled() || r->GetComponentInParent<Project::Scripts::MovableOnMouse>()) continue;
      parts_.push_back({&r->meshData(), r->node().worldToLocalMatrix()});
    }
  }
}

bool CharacterPicture::Covers(engine::Vec2 screenPoint) const {
  const engine::Ray ray = camera_.ScreenPointToRay(screenPoint);
  for (const Part& part : parts_) {
    const engine::Vec3 o = engine::Vec3(part.toLocal * engine::Vec4(ray.origin, 1.0f));
    // With w = 0 the matrix's translation leaves the direction alone. Its length may change with
    // the node's scale, which is harmless as only the sign of the hit distance is used.
    const engine::Vec3 d = engine::Vec3(part.toLocal * engine::Vec4(ray.direction, 0.0f));
    const auto& v = part.mesh->vertices;
    const auto& idx = part.mesh->indices;
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
      if (RayMeetsTriangle(o, d, v[idx[i]].position, v[idx[i + 1]].position,
                           v[idx[i + 2]].position)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace app::bot
