/*
 * Leads the tutorial hand through a one-way sequence of stages, driven by two signals. The first
 * signal shows the hand on the handle when its trigger is set and moves it to the ring when it is
 * not; the second hides it. Signals that do not fit the current stage are ignored, so the lesson
 * runs once.
 */
#include "gameplay/level_guides.h"

#include "engine/core/engine.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "framework/signal/signal_bus.h"
#include "gameplay/prediction.h"
#include "services/utils/require.h"

namespace Project::Scripts {

using Template::Scripts::UI::Tutorial::ClickTutoralUi;
using Template::Scripts::Utils::Require;

void FreezeTutorial::OnSyncStart() {
  Require(_signalBus, "FreezeTutorial: the signal bus")
      .Sub(this, &FreezeTutorial::OnStartFirstTrailer)
      .Sub(this, &FreezeTutorial::OnStartSecondTrailer);
  // The result is dropped on purpose: the call fills the query before play.
  _lines.Active(&sceneObject().scene());
}

std::optional<engine::Vec3> FreezeTutorial::OnCanvas(const engine::Vec3& world) const {
  const auto& tutorial = Require(_tutorial, "FreezeTutorial: its _tutorial");
  const engine::Camera* camera = engine::Camera::main();
  const engine::Canvas* canvas =
      tutorial._view ? tutorial._view->GetComponentInParent<engine::Canvas>() : nullptr;
  // Also guards the division below; a NaN scale fails the test too.
  if (!camera || !canvas || !(canvas->scaleFactor() > 0.0f)) return std::nullopt;
  const engine::Vec3 screen = camera->WorldToScreenPoint(world);
  const float scale = canvas->scaleFactor();
  // Screen point (270, 480) at scale 2 becomes (135, 240).
  return engine::Vec3(screen.x / scale, screen.y / scale, 0.0f);
}

void FreezeTutorial::OnStartFirstTrailer(Project::Scripts::OnStartFirstTrailer obj) {
  auto& bus = Require(_signalBus, "FreezeTutorial: the signal bus");
  if (!obj.Trigger) {
    // A grab: the player has found the handle; now the hand shows where it must go.
    if (_stage != Stage::OnHandle) return;
    std::optional<engine::Vec3> ring;
    for (const Prediction* line : _lines.Active(&sceneObject().scene())) {
      // Only the first line with a marker is tried; if its point cannot be placed, the lesson
      // ends.
      if (const auto at = line->MarkerPoint()) {
        ring = OnCanvas(*at);
        break;
      }
    }
    if (ring) {
      _stage = Stage::OnRing;
      bus.Fire(ClickTutoralUi::ClickTutorialAnchorPositionSignal{true, *ring});
    } else {
      _stage = Stage::Done;
      bus.Fire(ClickTutoralUi::ClickTutorialSignal{false});
    }
    return;
  }
  if (_stage != Stage::Waiting) return;
  const engine::SceneObject& handle = Require(_handle, "FreezeTutorial: its _handle");
  const auto at = OnCanvas(handle.node().position());
  // The stage is still Waiting here, so a later pause can try again.
  if (!at) return;
  _stage = Stage::OnHandle;
  bus.Fire(ClickTutoralUi::ClickTutorialAnchorPositionSignal{true, *at});
}

// Before the hand has appeared there is nothing to hide, so green is ignored then.
void FreezeTutorial::OnStartSecondTrailer(Project::Scripts::OnStartSecondTrailer obj) {
  // The line turned green: the lesson is learnt.
  if (!obj.Trigger || (_stage != Stage::OnHandle && _stage != Stage::OnRing)) return;
  _stage = Stage::Done;
  Require(_signalBus, "FreezeTutorial: the signal bus")
      .Fire(ClickTutoralUi::ClickTutorialSignal{false});
}

}  // namespace Project::Scripts
