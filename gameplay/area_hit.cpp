#include "gameplay/area_hit.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/colliders.h"

namespace Project::Scripts {

void AreaHit::OnSyncStart() {
  // Without a collider balls never see this area; validation names such a level.
  if (auto* collider = GetComponent<engine::Collider>()) collider->SetIsTrigger(true);
}

engine::Vec3 AreaHit::GetRandomPos() const {
  return node().position() + GetScaleRandom();
}

engine::Vec3 AreaHit::GetScaleRandom() const {
  const engine::Vec3 a = GetAbsVal();
  const float x = engine::Random::Range(-a.x, a.x);
  const float y = engine::Random::Range(-a.y, a.y);
  return {x, y, 0.0f};
}

engine::Vec3 AreaHit::GetAbsVal() const {
  const engine::Vec3 scale = node().lossyScale();
  return {std::fabs(scale.x), std::fabs(scale.y), 0.0f};
}

}  // namespace Project::Scripts
