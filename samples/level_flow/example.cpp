/*
 * Links the signal bus to a status text: OnWin and OnFail fire finish signals, which come back
 * through the handler subscribed in OnSyncStart and set the text.
 */
#include "samples/level_flow/example.h"

#include "framework/signal/signal_bus.h"
#include "services/utils/require.h"

namespace Project::Scripts {

Template::Scripts::Signal::SignalBus& Example::Bus() {
  return Template::Scripts::Utils::Require(_signalBus, "Example: the scene's signal bus");
}

void Example::OnSyncStart() {
  auto& bus = Bus();
  bus.Sub(this, &Example::OnStartLevel);
  bus.Sub(this, &Example::OnFinishLevel);
}

void Example::OnWin() {
  Bus().Fire(FinishSignal{true, 20, true});
}

void Example::OnFail() {
  Bus().Fire(FinishSignal{false, 20, false});
}

}  // namespace Project::Scripts
