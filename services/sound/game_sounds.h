#pragma once

#include <memory>

#include "engine/audio/audio.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"
#include "services/monetization/money_system.h"

namespace Template::Scripts::Sound {

// The sounds of a level's moments that the scene's signals already tell: the tap that starts
// it, the throw, time freezing and resuming, a handle grabbed, the line turning green, the loss;
// and the coin when the money changes. It sits on the system object so every scene has it; a
// moment's field left empty stays silent. Sounds of things touching (the catch) and of buttons
// are placed beside them in the scene.
class GameSounds : public DI::InjectedMono {
 public:
  using Clip = std::shared_ptr<const engine::SoundClip>;
  Clip Tap;
  Clip Throw;
  Clip Freeze;
  Clip Grab;
  Clip Green;
  Clip Resume;
  Clip Lose;
  Clip Coin;
  float Volume = 1.0f;

  void OnSyncStart() override;

 protected:
  void LateUpdate() override;

 private:
  void OnStartLevel(Signal::Records::StartMenu::OnStartLevel);
  void OnThrow(Signal::Records::StateController::TriggerStep2);
  void OnSlowMo(OnEnterSlowMo signal);
  void OnFirstTrailer(Project::Scripts::OnStartFirstTrailer signal);
  void OnSecondTrailer(Project::Scripts::OnStartSecondTrailer signal);
  void OnFinish(Signal::Records::FinishLevelHandler::FinishSignal signal);
  void Play(const Clip& clip) const { engine::Audio::Play(clip.get(), Volume); }

  DI::In<Monetization::MoneySystem> _money{this};
  int _lastMoney = 0;
  bool _started = false;
  bool _finished = false;
};

}  // namespace Template::Scripts::Sound
