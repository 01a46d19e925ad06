#pragma once

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace Template::Scripts::UI::Progress {

struct UiProgressData {
  bool IsActiveView = false;
  float ProgressProc = 0.0f;  // filled fraction, not clamped
  int CurrentLevel = 0;
  int NextLevel = 0;
};

// The fill bar and the two level numbers of the progress panel.
class UiProgressViewBar : public engine::Behaviour {
 public:
  void UpdateData(const UiProgressData& data);
  float totalBarLength() const { return _totalBarLength; }

  engine::Ref<engine::Text> _currentLevelText;
  engine::Ref<engine::Text> _nextLevelText;
  engine::Ref<engine::RectTransform> _bar;

 protected:
  // The bar's full width, measured once.
  void Awake() override;

 private:
  float _totalBarLength = 0.0f;
};

// A level progress panel; callers hand it records directly.
class UiProgressView : public engine::Behaviour {
 public:
  void SignalOnEvent(const UiProgressData& data);

  engine::Ref<engine::SceneObject> _panel;
  engine::Ref<UiProgressViewBar> _viewBar;
};

}  // namespace Template::Scripts::UI::Progress
