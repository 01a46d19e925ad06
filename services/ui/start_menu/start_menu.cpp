#include "services/ui/start_menu/start_menu.h"

#include "engine/input/input.h"
#include "framework/signal/signal_bus.h"

#include "services/utils/require.h"

namespace Template::Scripts::UI::StartMenu {

void StartMenu::Start() {
  StartRoutine(ShowView());
}

engine::Routine StartMenu::ShowView() {
  co_await engine::NextFrame{};
  if (_view) _view->SetActive(true);
}

void StartMenu::Update() {
  if (!engine::Input::GetMouseButtonUp(0)) return;
  Utils::Require(_signalBus, "StartMenu: the scene's signal bus").Fire(OnStartLevel{});
  if (_view) _view->SetActive(false);
  // An inactive menu gets no more frames: the level starts once.
  sceneObject().SetActive(false);
}

}  // namespace Template::Scripts::UI::StartMenu
