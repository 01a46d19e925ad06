#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Template::Scripts::Utils::SettingsTemplate {

// The settings panel: haptics on/off, sound on/off and the privacy policy. A tap outside every UI
// element, or on the blocker, closes it, and so do Escape and Android's Back key. The blocker is a
// full-screen element shown just beneath the panel while it is open: it takes the taps outside
// the panel, so closing the panel never also presses whatever lies under it.
class SettingsHandler : public engine::Behaviour {
 public:
  // The haptics switch lives in the preferences only ("Haptic": 1 = off, anything else = on),
  // so every scene can read it, with or without a panel.
  static inline const std::string HapticId = "Haptic";
  static bool IsHaptic();
  static void SetIsHaptic(bool value);
  // The sound switch, beside it in the preferences ("Sound": 0 = off, anything else = on, so a
  // fresh install plays sound). Turning it silences or resumes every sound at once.
  static inline const std::string SoundId = "Sound";
  static bool IsSound();
  static void SetIsSound(bool value);

  void OpenView();
  void CloseView();
  void UpdateView();
  void OnEnableHaptic() { SetIsHaptic(true); }
  void OnDisableHaptic() { SetIsHaptic(false); }
  void OnEnableSound() { SetIsSound(true); }
  void OnDisableSound() { SetIsSound(false); }
  void OpenPrivacyPolicy();

  bool isOpen() const { return _isOpen; }

  std::string _url;
  engine::Ref<engine::SceneObject> _view;
  engine::Ref<engine::SceneObject> _hapticOn;
  engine::Ref<engine::SceneObject> _hapticOff;
  engine::Ref<engine::SceneObject> _blocker;  // optional
  // Shown while sound is on / off; optional, for a panel without the sound switch.
  engine::Ref<engine::SceneObject> _soundOn;
  engine::Ref<engine::SceneObject> _soundOff;

 protected:
  void Awake() override;
  // Runs after the UI handled this frame's presses, so a press on the panel's own button has
  // already acted when the view is refreshed.
  void LateUpdate() override;

 private:
  bool TappedOutside() const;

  bool _isOpen = false;
  // The release that opened the panel is not also a tap outside it.
  bool _openedThisFrame = false;
};

}  // namespace Template::Scripts::Utils::SettingsTemplate
