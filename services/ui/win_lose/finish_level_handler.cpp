#include "services/ui/win_lose/finish_level_handler.h"

#include "engine/core/log.h"
#include "framework/signal/signal_bus.h"
#include "services/levels/scene_progression.h"
#include "services/utils/require.h"

namespace Template::Scripts::UI::WinLose {

using Utils::Require;

void FinishLevelHandler::OnSyncStart() {
  // Named at the level's start, where the scene can be fixed; throwing here would stop the
  // container's start of every other component.
  if (!_success) engine::Log::Error("FinishLevelHandler: the success view is missing");
  if (!_fail) engine::Log::Error("FinishLevelHandler: the fail view is missing");
  Require(_signalBus, "FinishLevelHandler: the scene's signal bus")
      .Sub(this, &FinishLevelHandler::OnFinishLevel);
}

void FinishLevelHandler::OnFinishLevel(FinishSignal obj) {
  // Add pays positive amounts only, whatever ShowPoints says.
  if (obj.IsWin) Require(_money, "FinishLevelHandler: the MoneySystem").Add(obj.AmountOfPoints);
  // A level without its result view would leave the player with nothing to press: a scene
  // mistake that fails loudly when the view is due rather than passing in silence.
  Require(_wait, "FinishLevelHandler: the WaitSystem").WaitRoutine(_uiDelay, this, [this, obj] {
    if (obj.IsWin) {
      Require(_success, "FinishLevelHandler: the success view")
          .Show(obj.ShowPoints, obj.AmountOfPoints);
    } else {
      Require(_fail, "FinishLevelHandler: the fail view").Show(false, obj.AmountOfPoints);
    }
  });
}

void FinishLevelHandler::OnPressReplay() {
  Require(_sceneProgression, "FinishLevelHandler: the SceneProgression").ReloadScene();
}

void FinishLevelHandler::OnPressNext() {
  Require(_sceneProgression, "FinishLevelHandler: the SceneProgression").LoadNextScene(true);
}

}  // namespace Template::Scripts::UI::WinLose
