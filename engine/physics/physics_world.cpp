#include "engine/physics/physics.h"

namespace engine {

std::vector<RaycastHit> Physics::RaycastAll(const Vec3& origin, const Vec3& direction,
                                            float maxDistance, std::uint32_t layerMask) {
  return {};
}
std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance,
                                            std::uint32_t layerMask) {
  return {};
}
void Physics::RaycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance,
                         std::uint32_t layerMask) {
  hits.clear();
}
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, std::uint32_t layerMask) {
  return false;
}
void Physics::IgnoreLayerCollision(int, int, bool) {}
bool Physics::GetIgnoreLayerCollision(int, int) {
  return false;
}
Vec3 Physics::gravity() {
  return Vec3(0, -9.81f, 0);
}
void Physics::SetGravity(const Vec3&) {}
void Physics::SyncTransforms() {}

}  // namespace engine
