#pragma once

#include "engine/core/math.h"
#include "framework/di/injected_mono.h"

namespace Project::Scripts {

// A goal area: a flat rectangle in the world X/Y plane around its node, ± |scale| on each axis.
// A ball that enters its collider loses the level.
class AreaHit : public Template::Scripts::DI::InjectedMono {
 public:
  void OnSyncStart() override;

  // A random point of the area: the world position plus GetScaleRandom().
  engine::Vec3 GetRandomPos() const;
  // (uniform in [-a.x, a.x], uniform in [-a.y, a.y], 0) with a = GetAbsVal(); X is drawn first.
  engine::Vec3 GetScaleRandom() const;
  // The absolute world scale in X and Y: a mirrored area covers the same rectangle.
  engine::Vec3 GetAbsVal() const;
};

}  // namespace Project::Scripts
