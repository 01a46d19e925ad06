// The haptics switch of SettingsHandler: it needs nothing of the panel, so it is kept apart.
#include "engine/platform/preferences.h"
#include "services/settings/settings_handler.h"

namespace Template::Scripts::Utils::SettingsTemplate {

bool SettingsHandler::IsHaptic() {
  return engine::Preferences::GetInt(HapticId, 0) != 1;
}

void SettingsHandler::SetIsHaptic(bool value) {
  engine::Preferences::SetInt(HapticId, value ? 0 : 1);
}

}  // namespace Template::Scripts::Utils::SettingsTemplate
