#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "framework/di/injected_mono.h"

namespace Project::Scripts {

// A designer's aid: cubic Bezier curves through the node's children. At run time it only
// records the points; the preview is for editing tools.
class BezierPath : public Template::Scripts::DI::InjectedMono {
 public:
  static constexpr int kPreviewSamples = 101;  // t = 0, 0.01, ..., 1

  void OnSyncStart() override { _reads = GetFindARead(); }
  // World positions of the direct children, in child order.
  std::vector<engine::Vec3> GetFindARead() const;
  const std::vector<engine::Vec3>& GetRead() const { return _reads; }
  void SetT(float t) { _t = t; }

  // Repeated linear interpolation; t is clamped to [0, 1].
  static engine::Vec3 BezierCurve(const engine::Vec3& pos1, const engine::Vec3& pos2,
                                  const engine::Vec3& pos3, const engine::Vec3& pos4, float t);
  // One polyline per complete group of four points starting at 0, 3, 6, ... (neighbouring curves
  // share an end point): the group's first point, then the curve at every preview sample.
  static std::vector<std::vector<engine::Vec3>> PreviewCurves(
      const std::vector<engine::Vec3>& points);
  // Re-reads the points and puts the marker `ob` on the first curve at `_t`.
  void UpdatePreview();

  std::vector<engine::Vec3> _reads;
  float _t = 0.0f;
  engine::Ref<engine::Node> ob;
  bool _showRead = false;
  bool _showReadBezierCurve = false;
};

}  // namespace Project::Scripts
