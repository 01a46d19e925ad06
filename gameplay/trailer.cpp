/*
 * Shows or hides one animated object in answer to two bus signals, both subscribed in OnSyncStart.
 */
#include "gameplay/trailer.h"

#include "engine/anim/clip.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::Utils::Require;

const int Trailer::ClickAnimation = engine::StringToHash("ClickAnimation");

void Trailer::OnSyncStart() {
  auto& bus = Require(_signalBus, "Trailer: the signal bus");
  bus.Sub(this, &Trailer::OnStartFirstTrailer);
  bus.Sub(this, &Trailer::OnStartSecondTrailer);
}

void Trailer::OnStartFirstTrailer(Project::Scripts::OnStartFirstTrailer obj) {
  // Once a signal has arrived with ClickedFirstTime true, later first-trailer signals stop here
  // and can neither show nor hide the object; second-trailer signals still can.
  if (ClickedOneTime) return;
  Require(_animator, "Trailer: its _animator").sceneObject().SetActive(obj.Trigger);
  ClickedOneTime = obj.ClickedFirstTime;
}

void Trailer::OnStartSecondTrailer(Project::Scripts::OnStartSecondTrailer obj) {
  auto& animator = Require(_animator, "Trailer: its _animator");
  animator.sceneObject().SetActive(obj.Trigger);
  if (obj.Trigger) animator.SetTrigger(ClickAnimation);
}

}  // namespace Project::Scripts
