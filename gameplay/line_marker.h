#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"
#include "gameplay/prediction.h"

namespace Project::Scripts {

// During the pause, rings on screen where each prediction line passes the plane the hands move
// in: the place the hand must cover. A ring turns green with its line. The rings are objects of
// the canvas, made with the level and only moved and shown here; each is a rectangle anchored at
// the canvas's bottom-left corner (its own Image a dark rim that keeps it readable on any
// ground) whose first child's Image takes the line's colour.
class LineMarker : public Template::Scripts::DI::InjectedMono {
 public:
  void OnSyncStart() override;
  void OnSlowMo(OnEnterSlowMo other);

  std::vector<engine::Ref<engine::RectTransform>> _rings;  // one per line, in scene order
  // With two lines or more: how many are covered, "1 / 2", beside the continue button (from the
  // first green line on, as the button).
  engine::Ref<engine::Text> _count;
  engine::Color _color{1.0f};
  engine::Color _greenColor{0.204f, 0.78f, 0.349f, 1.0f};

 protected:
  void LateUpdate() override;

 private:
  void HideAll();

  void ShowCount();

  std::vector<engine::Ref<Prediction>> _lines;
  bool _paused = false;
  int _shownGreen = -1;  // the count's text is written only when it changes
};

}  // namespace Project::Scripts
