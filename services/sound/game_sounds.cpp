#include "services/sound/game_sounds.h"

#include <utility>

#include "services/utils/require.h"

namespace Template::Scripts::Sound {

void GameSounds::OnSyncStart() {
  Utils::Require(_signalBus, "GameSounds: the scene's signal bus")
      .Sub(this, &GameSounds::OnStartLevel)
      .Sub(this, &GameSounds::OnThrow)
      .Sub(this, &GameSounds::OnSlowMo)
      .Sub(this, &GameSounds::OnFirstTrailer)
      .Sub(this, &GameSounds::OnSecondTrailer)
      .Sub(this, &GameSounds::OnFinish);
  if (const auto* money = _money.Value()) _lastMoney = money->PlayerMoney();
  _started = true;
}

void GameSounds::LateUpdate() {
  const auto* money = _money.Value();
  if (!_started || !money) return;
  if (money->PlayerMoney() != _lastMoney) Play(Coin);
  _lastMoney = money->PlayerMoney();
}

void GameSounds::OnStartLevel(Signal::Records::StartMenu::OnStartLevel) {
  Play(Tap);
}

void GameSounds::OnThrow(Signal::Records::StateController::TriggerStep2) {
  Play(Throw);
}

void GameSounds::OnSlowMo(OnEnterSlowMo signal) {
  Play(signal.EnableSlowMo ? Freeze : Resume);
}

// A drag that starts on a handle hides the first hint; entering the pause shows it.
void GameSounds::OnFirstTrailer(Project::Scripts::OnStartFirstTrailer signal) {
  if (!signal.Trigger) Play(Grab);
}

// Shown the first time the hand crosses the line; hidden by CONTINUE.
void GameSounds::OnSecondTrailer(Project::Scripts::OnStartSecondTrailer signal) {
  if (signal.Trigger) Play(Green);
}

// A level with two balls in the goals is decided twice; its result sounds once.
void GameSounds::OnFinish(Signal::Records::FinishLevelHandler::FinishSignal signal) {
  if (std::exchange(_finished, true)) return;
  if (!signal.IsWin) Play(Lose);
}

}  // namespace Template::Scripts::Sound
