#pragma once

#include <string>

#include "engine/platform/haptics.h"
#include "engine/platform/url_opener.h"

namespace engine {

// Opens a web address in a new tab that gets no handle back to the game's page (noopener). Only
// IsWebAddress addresses; anything else is refused with a warning, as on the desktop.
class WebTabOpener final : public IUrlOpener {
 public:
  void Open(const std::string& url) override;
};

// The phone's vibration motor through navigator.vibrate, where the browser has it; elsewhere
// (desktop browsers, iOS) a haptic is silently nothing, as on a phone without a motor.
class WebVibration final : public IHaptics {
 public:
  void Play(const HapticRequest& request) override;
  // How long the motor runs for one kind of haptic, in milliseconds.
  static int Milliseconds(HapticType type);
};

}  // namespace engine
