#pragma once

#include <optional>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"
#include "services/ui/tutorial/click_tutoral_ui.h"

namespace Project::Scripts {

class Prediction;

// The first level's teacher: when the first pause of the scene begins, the tutorial hand appears
// on the drag handle the player should take; once the player holds a handle it moves to the
// ring where the hand must go, and it stays until the line first turns green. The hand's
// rectangle has its anchors at its canvas's bottom-left corner, so its anchored position is the
// screen point divided by the canvas's scale.
class FreezeTutorial : public Template::Scripts::DI::InjectedMono {
 public:
  void OnSyncStart() override;
  void OnStartFirstTrailer(Project::Scripts::OnStartFirstTrailer obj);
  void OnStartSecondTrailer(Project::Scripts::OnStartSecondTrailer obj);

  engine::Ref<Template::Scripts::UI::Tutorial::ClickTutoralUi> _tutorial;
  engine::Ref<engine::SceneObject> _handle;

 private:
  enum class Stage { Waiting, OnHandle, OnRing, Done };
  // Where a world point shows in the hand's canvas, when there is a camera and a canvas.
  std::optional<engine::Vec3> OnCanvas(const engine::Vec3& world) const;

  Stage _stage = Stage::Waiting;
  // The level's lines, found once before play and again only when the scene changes shape.
  engine::SceneQuery<Prediction> _lines;
};

}  // namespace Project::Scripts
