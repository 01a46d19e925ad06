#include "services/ui/win_lose/finish_level_handler.h"

#include "framework/signal/signal_bus.h"
#include "services/levels/scene_progression.h"
#include "services/utils/require.h"

namespace Template::Scripts::UI::WinLose {

using Utils::Require;

void FinishLevelHandler::OnSyncStart() {
  Require(_signalBus, "FinishLevelHandler: the scene's signal bus")
      .Sub(this, &FinishLevelHandler::OnFinishLevel);
}

void FinishLevelHandler::OnFinishLevel(FinishSignal obj) {
  // Add pays positive amounts only, whatever ShowPoints says.
  if (obj.IsWin) Require(_money, "FinishLevelHandler: the MoneySystem").Add(obj.AmountOfPoints);
  Require(_wait, "FinishLevelHandler: the WaitSystem").WaitRoutine(_uiDelay, this, [this, obj] {
    if (obj.IsWin) {
      if (_success) _success->Show(obj.ShowPoints, obj.AmountOfPoints);
    } else if (_fail) {
      _fail->Show(false, obj.AmountOfPoints);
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
