/*
 * Shows the tutorial hand over a drag handle at the first pause and hides it at the first grab.
 * Both events arrive as the same signal, told apart by Trigger, and _stage moves only forward, so
 * the hand appears at most once.
 */
#include "gameplay/level_guides.h"

#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "framework/signal/signal_bus.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::UI::Tutorial::ClickTutoralUi;
using Template::Scripts::Utils::Require;

void FreezeTutorial::OnSyncStart() {
  Require(_signalBus, "FreezeTutorial: the signal bus")
      .Sub(this, &FreezeTutorial::OnStartFirstTrailer);
}

void FreezeTutorial::OnStartFirstTrailer(Project::Scripts::OnStartFirstTrailer obj) {
  auto& bus = Require(_signalBus, "FreezeTutorial: the signal bus");
  if (!obj.Trigger) {
    // A grab: the player has found the handle.
    if (_stage == Stage::Shown) bus.Fire(ClickTutoralUi::ClickTutorialSignal{false});
    // Also set when the hand was never shown: a player who grabs first gets no hint later.
    _stage = Stage::Done;
    return;
  }
  if (_stage != Stage::Waiting) return;
  auto& tutorial = Require(_tutorial, "FreezeTutorial: its _tutorial");
  const engine::SceneObject& handle = Require(_handle, "FreezeTutorial: its _handle");
  const engine::Camera* camera = engine::Camera::main();
  const engine::Canvas* canvas =
      tutorial._view ? tutorial._view->GetComponentInParent<engine::Canvas>() : nullptr;
  // Leaves before _stage changes, so a later pause can try again.
  if (!camera || !canvas) return;
  const engine::Vec3 screen = camera->WorldToScreenPoint(handle.node().position());
  // For example, screen x 960 at scale 1.5 becomes anchored x 640.
  const float scale = canvas->scaleFactor();
  _stage = Stage::Shown;
  bus.Fire(ClickTutoralUi::ClickTutorialAnchorPositionSignal{
      true, engine::Vec3(screen.x / scale, screen.y / scale, 0.0f)});
}

}  // namespace Project::Scripts
