#pragma once

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "framework/di/injected_mono.h"
#include "framework/signal/signals.h"

namespace Project::Scripts {

// The level flow without gameplay: Win and Fail buttons stand in for a played level, and a text
// follows the level's start and finish signals.
class Example : public Template::Scripts::DI::InjectedMono {
 public:
  using StartLevelSignal = Template::Scripts::Signal::Records::StartMenu::OnStartLevel;
  using FinishSignal = Template::Scripts::Signal::Records::FinishLevelHandler::FinishSignal;

  void OnSyncStart() override;
  void OnStartLevel(StartLevelSignal) { SetText("Game Loop"); }
  void OnFinishLevel(FinishSignal obj) { SetText(obj.IsWin ? "Win" : "Lose"); }
  void OnWin();
  void OnFail();

  engine::Ref<engine::Text> _text;

 private:
  Template::Scripts::Signal::SignalBus& Bus();
  void SetText(const char* text) {
    if (_text) _text->SetText(text);
  }
};

}  // namespace Project::Scripts
