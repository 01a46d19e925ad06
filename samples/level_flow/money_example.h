#pragma once

#include "engine/core/object.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "framework/di/injected_mono.h"
#include "services/monetization/money_system.h"

namespace Template::Samples::Monetization {

// Drives the money service from two buttons and shows the balance every frame.
class MoneyExample : public Template::Scripts::DI::InjectedMono {
 public:
  void OnIncrepemtnWith10();
  void OnDecrementWith20();

  engine::Ref<engine::Text> MoneyText;
  engine::Ref<engine::Button> Decrement;

 protected:
  void Update() override;

 private:
  Template::Scripts::DI::In<Template::Scripts::Monetization::MoneySystem> _moneySystem{this};
};

}  // namespace Template::Samples::Monetization
