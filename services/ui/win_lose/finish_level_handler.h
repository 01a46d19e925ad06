#pragma once

#include "engine/core/object.h"
#include "framework/di/injected_mono.h"
#include "framework/runtime/wait_system.h"
#include "framework/signal/signals.h"
#include "services/monetization/money_system.h"
#include "services/ui/win_lose/finish_view.h"

namespace Template::Scripts::UI::WinLose {

// The end of a level: pays a win's points, then shows the success or fail view after a delay.
// The views' buttons go on to the next level or replay this one.
class FinishLevelHandler : public DI::InjectedMono {
 public:
  using FinishSignal = Signal::Records::FinishLevelHandler::FinishSignal;

  void OnSyncStart() override;
  void OnFinishLevel(FinishSignal obj);
  void OnPressReplay();
  void OnPressNext();

  engine::Ref<FinishView> _success;
  engine::Ref<FinishView> _fail;
  float _uiDelay = 0.0f;  // seconds of game time

 private:
  DI::In<Monetization::MoneySystem> _money{this};
  DI::In<Runtime::WaitSystem> _wait{this};
};

}  // namespace Template::Scripts::UI::WinLose
