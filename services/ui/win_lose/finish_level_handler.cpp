#include "services/ui/win_lose/finish_level_handler.h"

#include "framework/signal/signal_bus.h"
#include "services/levels/scene_progression.h"

namespace Template::Scripts::UI::WinLose {

void FinishLevelHandler::OnSyncStart() {
  _signalBus->Sub(this, &FinishLevelHandler::OnFinishLevel);
}

void FinishLevelHandler::OnFinishLevel(FinishSignal obj) {
  // Add pays positive amounts only, whatever ShowPoints says.
  if (obj.IsWin) _money->Add(obj.AmountOfPoints);
  _wait->WaitRoutine(_uiDelay, this, [this, obj] {
    if (obj.IsWin) {
      if (_success) _success->Show(obj.ShowPoints, obj.AmountOfPoints);
    } else if (_fail) {
      _fail->Show(false, obj.AmountOfPoints);
    }
  });
}

void FinishLevelHandler::OnPressReplay() {
  _sceneProgression->ReloadScene();
}

void FinishLevelHandler::OnPressNext() {
  _sceneProgression->LoadNextScene(true);
}

}  // namespace Template::Scripts::UI::WinLose
