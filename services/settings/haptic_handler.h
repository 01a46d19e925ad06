#pragma once

// The one place that plays haptic feedback, and only while the player's switch is on.
class HapticHandler {
 public:
  HapticHandler() = delete;
  // A light impact: no plain-vibration fall-back, no controller rumble, every controller.
  static void SmallHaptic();
};
