#pragma once

#include "framework/di/injected_mono.h"
#include "services/ui/progress/ui_progress_view.h"

namespace Template::Scripts::UI::Progress {

// Feeds the progress panel on the start screen: the level number shown and the next one, and the
// share of the build's levels reached so far (full once the player is past the last one).
class LevelProgressFeed : public DI::InjectedMono {
 public:
  void OnSyncStart() override;

  // The record for a player at build index `currentScene` of a build with `levels` levels,
  // showing level number `shownLevel`.
  static UiProgressData Progress(int currentScene, int levels, int shownLevel);

  engine::Ref<UiProgressView> _view;
};

}  // namespace Template::Scripts::UI::Progress
