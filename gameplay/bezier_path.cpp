/*
 * Evaluates cubic Bezier curves whose control points are the positions of a node's children.
 * BezierCurve computes one point, and both previews build on it: PreviewCurves samples whole
 * polylines, while UpdatePreview refreshes _reads and places the marker at a single _t.
 */
#include "gameplay/bezier_path.h"

#include <algorithm>

namespace Project::Scripts {

std::vector<engine::Vec3> BezierPath::GetFindARead() const {
  std::vector<engine::Vec3> points;
  points.reserve(node().childCount());
  for (const engine::Node* child : node().children()) points.push_back(child->position());
  return points;
}

engine::Vec3 BezierPath::BezierCurve(const engine::Vec3& pos1, const engine::Vec3& pos2,
                                     const engine::Vec3& pos3, const engine::Vec3& pos4, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const engine::Vec3 a = glm::mix(pos1, pos2, t);
  const engine::Vec3 b = glm::mix(pos2, pos3, t);
  const engine::Vec3 c = glm::mix(pos3, pos4, t);
  const engine::Vec3 d = glm::mix(a, b, t);
  const engine::Vec3 e = glm::mix(b, c, t);
  return glm::mix(d, e, t);
}

std::vector<std::vector<engine::Vec3>> BezierPath::PreviewCurves(
    const std::vector<engine::Vec3>& points) {
  std::vector<std::vector<engine::Vec3>> curves;
  // Seven points give curves starting at 0 and 3; with six, the last two are left out. Adding 3 to
  // i avoids the unsigned wrap that size() - 3 would have on a short list.
  for (std::size_t i = 0; i + 3 < points.size(); i += 3) {
    std::vector<engine::Vec3>& line = curves.emplace_back();
    line.reserve(kPreviewSamples + 1);
    line.push_back(points[i]);
    for (int s = 0; s < kPreviewSamples; ++s) {
      line.push_back(BezierCurve(points[i], points[i + 1], points[i + 2], points[i + 3],
                                 static_cast<float>(s) / (kPreviewSamples - 1)));
    }
  }
  return curves;
}

void BezierPath::UpdatePreview() {
  _reads = GetFindARead();
  // With fewer than four children the marker stays where it was.
  if (ob && _reads.size() >= 4) {
    ob->SetPosition(BezierCurve(_reads[0], _reads[1], _reads[2], _reads[3], _t));
  }
}

}  // namespace Project::Scripts
