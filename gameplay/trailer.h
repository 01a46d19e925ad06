#pragma once

#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"

namespace Project::Scripts {

// The pause's hint object: the first hint while the player has not grabbed a handle, the
// second once the hand first crosses the prediction line.
class Trailer : public Template::Scripts::DI::SingleMono {
 public:
  static const int ClickAnimation;

  void OnSyncStart() override;
  void OnStartFirstTrailer(Project::Scripts::OnStartFirstTrailer obj);
  void OnStartSecondTrailer(Project::Scripts::OnStartSecondTrailer obj);

  engine::Ref<engine::Animator> _animator;
  bool ClickedOneTime = false;
};

}  // namespace Project::Scripts
