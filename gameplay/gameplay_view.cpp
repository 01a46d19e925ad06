#include "gameplay/gameplay_view.h"

#include "engine/core/log.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

void GameplayView::OnSyncStart() {
  Require(_signalBus, "GameplayView: the signal bus").Sub(this, &GameplayView::ShowButton);
  // Logged rather than thrown: an exception here would stop the start of the whole scene.
  if (!_continueButton) {
    engine::Log::Error("GameplayView '" + sceneObject().Path() +
                       "': its _continueButton is missing");
    return;
  }
  engine::Button& button = *_continueButton;
  // The button may outlive this view; a click then does nothing.
  button.onClick.AddListener([self = engine::Ref<GameplayView>(this)] {
    if (self) self->OnContinue();
  });
  button.sceneObject().SetActive(false);
}

void GameplayView::ShowButton(OnStartSecondTrailer) {
  Require(_continueButton, "GameplayView: its _continueButton").sceneObject().SetActive(true);
}

void GameplayView::OnContinue() {
  auto& bus = Require(_signalBus, "GameplayView: the signal bus");
  bus.Fire(OnEnterSlowMo{false});
  bus.Fire(OnStartSecondTrailer{false});
  // Last, after the second record has shown the button again.
  Require(_continueButton, "GameplayView: its _continueButton").sceneObject().SetActive(false);
}

}  // namespace Project::Scripts
