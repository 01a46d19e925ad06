/*
 * Keeps a screen ring over each prediction line's marker point during the slow-motion pause, with
 * a count of green lines. The lines are collected once at the start and matched to rings by index.
 * The slow-mo signal sets _paused; while it is set, LateUpdate refreshes the count, then the
 * rings. The signal that ends the pause hides them all.
 */
#include "gameplay/line_marker.h"

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "framework/signal/signal_bus.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

void LineMarker::OnSyncStart() {
  _lines.clear();
  for (Prediction* line : engine::FindObjectsOfType<Prediction>()) _lines.emplace_back(line);
  HideAll();
  Require(_signalBus, "LineMarker: the scene's signal bus").Sub(this, &LineMarker::OnSlowMo);
}

void LineMarker::OnSlowMo(OnEnterSlowMo other) {
  _paused = other.EnableSlowMo;
  if (!_paused) HideAll();
}

void LineMarker::HideAll() {
  for (const auto& ring : _rings) {
    if (ring) ring->sceneObject().SetActive(false);
  }
  if (_count) _count->sceneObject().SetActive(false);
  // -1 means no count has shown since the last hiding, so the next one waits for a green line
  // again.
  _shownGreen = -1;
}

void LineMarker::ShowCount() {
  engine::Text* count = _count.Get();
  if (!count || _lines.size() < 2) return;
  int green = 0;
  for (const auto& line : _lines) {
    if (line && line->green()) ++green;
  }
  // It stands beside CONTINUE, which shows from the first green line on.
  if (green == 0 && _shownGreen < 0) return;
  if (!count->sceneObject().activeSelf()) count->sceneObject().SetActive(true);
  if (green == _shownGreen) return;
  // From here the count stays up: when the only green line of two is lost, it reads "0 / 2".
  _shownGreen = green;
  count->SetText(std::to_string(green) + " / " + std::to_string(_lines.size()));
}

void LineMarker::LateUpdate() {
  if (!_paused) return;
  ShowCount();
  const engine::Camera* camera = engine::Camera::main();
  const engine::Canvas* canvas = GetComponentInParent<engine::Canvas>();
  if (!camera || !canvas) return;
  const float scale = canvas->scaleFactor();
  if (!(scale > 0.0f)) return;
  for (std::size_t i = 0; i < _rings.size(); ++i) {
    engine::RectTransform* ring = _rings[i].Get();
    if (!ring) continue;
    // A ring without a line at its index, or whose line has no marker point, ends up hidden.
    const Prediction* line = i < _lines.size() ? _lines[i].Get() : nullptr;
    const auto at = line ? line->MarkerPoint() : std::nullopt;
    const engine::Vec3 screen = at ? camera->WorldToScreenPoint(*at) : engine::Vec3(0.0f);
    // Behind the camera there is nothing to point at.
    const bool shown = at && screen.z > 0.0f;
    if (ring->sceneObject().activeSelf() != shown) ring->sceneObject().SetActive(shown);
    if (!shown) continue;
    // Screen pixels become canvas units: at scale 2, pixel 600 is 300.
    ring->anchoredPosition = {screen.x / scale, screen.y / scale};
    const engine::Color& color = line->green() ? _greenColor : _color;
    if (const engine::Node* face = ring->node().GetChild(0)) {
      if (auto* image = face->sceneObject().GetComponent<engine::Image>()) image->color = color;
    }
  }
}

}  // namespace Project::Scripts
