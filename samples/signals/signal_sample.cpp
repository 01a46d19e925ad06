#include "samples/signals/signal_sample.h"

#include "engine/input/input.h"
#include "framework/signal/signal_bus.h"
#include "samples/moves.h"

namespace Template::Samples::Signals {

void InputSignalSystem::Update() {
  // Any key or button counts, so a key outside W/A/S/D still fires a record of four false flags.
  if (!engine::Input::anyKey() || !_signalBus) return;
  const samples::MoveFlags keys = samples::HeldMoveKeys();
  _signalBus->Fire(InputSignalData{keys.up, keys.down, keys.right, keys.left});
}

void PlayerSignalController::Start() {
  if (_signalBus) _signalBus->Sub(this, &PlayerSignalController::OnInputData);
}

void PlayerSignalController::OnInputData(InputSignalData obj) {
  samples::Move(node(), {obj.IsUp, obj.IsDown, obj.IsLeft, obj.IsRight});
}

}  // namespace Template::Samples::Signals
