#include "samples/level_flow/example.h"

#include "framework/signal/signal_bus.h"

namespace Project::Scripts {

void Example::OnSyncStart() {
  _signalBus->Sub(this, &Example::OnStartLevel);
  _signalBus->Sub(this, &Example::OnFinishLevel);
}

void Example::OnWin() {
  _signalBus->Fire(FinishSignal{true, 20, true});
}

void Example::OnFail() {
  _signalBus->Fire(FinishSignal{false, 20, false});
}

}  // namespace Project::Scripts
