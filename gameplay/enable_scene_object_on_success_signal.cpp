#include "gameplay/enable_scene_object_on_success_signal.h"

#include "engine/core/engine.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

void EnableSceneObjectOnSuccessSignal::OnSyncStart() {
  Require(_signalBus, "EnableSceneObjectOnSuccessSignal: the signal bus")
      .Sub(this, &EnableSceneObjectOnSuccessSignal::OnFinish);
}

void EnableSceneObjectOnSuccessSignal::OnFinish(StateFinish obj) {
  // Drawn for every decision, won or lost, so a seeded run draws the same sequence either way.
  const float delay =
      RandomDelay ? engine::Random::Range(RandomDelayValue.x, RandomDelayValue.y) : Delay;
  const bool isWin = obj.IsWin;
  Require(_wait, "EnableSceneObjectOnSuccessSignal: its _wait")
      .WaitRoutine(delay, this, [this, isWin] {
        if (isWin) Event.Invoke();
      });
}

}  // namespace Project::Scripts
