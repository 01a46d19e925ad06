/*
 * Passes a progress record from the panel to its bar and level numbers, skipping parts that are
 * not set. Awake must measure the bar before the first update, or its width is set to 0.
 */
#include "services/ui/progress/ui_progress_view.h"

#include <string>

namespace Template::Scripts::UI::Progress {

void UiProgressViewBar::Awake() {
  if (_bar) {
    const engine::Rect r = _bar->rect();
    _totalBarLength = r.xMax() - r.xMin();
  }
}

void UiProgressViewBar::UpdateData(const UiProgressData& data) {
  // Scales the stored full width, not the current one, so repeated updates do not compound: 200 at
  // 0.4 gives 80 each time.
  if (_bar) _bar->sizeDelta.x = _totalBarLength * data.ProgressProc;
  if (_currentLevelText) _currentLevelText->SetText(std::to_string(data.CurrentLevel));
  if (_nextLevelText) _nextLevelText->SetText(std::to_string(data.NextLevel));
}

void UiProgressView::SignalOnEvent(const UiProgressData& data) {
  if (_panel) _panel->SetActive(data.IsActiveView);
  if (_viewBar) _viewBar->UpdateData(data);
}

}  // namespace Template::Scripts::UI::Progress
