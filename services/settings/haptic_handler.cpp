/*
 * Asks the stored haptics switch on each call before it sends one light impact to the device, so a
 * changed setting applies from the next call on.
 */
#include "services/settings/haptic_handler.h"

#include "engine/platform/haptics.h"
#include "services/settings/settings_handler.h"

void HapticHandler::SmallHaptic() {
  if (!Template::Scripts::Utils::SettingsTemplate::SettingsHandler::IsHaptic()) return;
  engine::HapticRequest request;
  request.type = engine::HapticType::LightImpact;
  request.defaultToRegularVibrate = false;
  request.alsoRumble = false;
  request.controllerId = -1;
  engine::Haptics::Device().Play(request);
}
