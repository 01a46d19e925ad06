#pragma once

#include "engine/ui/graphic.h"
#include "framework/di/injected_mono.h"
#include "services/monetization/money_system.h"

namespace Template::Scripts::UI::Helpers {

// Shows the player's money as plain digits, once at the level's start.
class MoneyText : public DI::InjectedMono {
 public:
  void OnSyncStart() override;

 private:
  DI::In<Monetization::MoneySystem> _money{this};
  DI::Get<engine::Text> _text{this};
};

}  // namespace Template::Scripts::UI::Helpers
