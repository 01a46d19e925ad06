#pragma once

#include "engine/ui/graphic.h"
#include "framework/di/injected_mono.h"

namespace Template::Scripts::UI::Helpers {

// Shows the level number, "LEVEL 3" (or "3" without the prefix), once at the level's start.
class LevelText : public DI::InjectedMono {
 public:
  bool _usePrefix = true;

  void OnSyncStart() override;

 private:
  DI::Get<engine::Text> _text{this};
};

}  // namespace Template::Scripts::UI::Helpers
