// The sound switch of SettingsHandler: like the haptics one, it needs nothing of the panel.
#include "engine/audio/audio.h"
#include "engine/platform/preferences.h"
#include "services/settings/settings_handler.h"

namespace Template::Scripts::Utils::SettingsTemplate {

bool SettingsHandler::IsSound() {
  return engine::Preferences::GetInt(SoundId, 1) != 0;
}

void SettingsHandler::SetIsSound(bool value) {
  engine::Preferences::SetInt(SoundId, value ? 1 : 0);
  engine::Audio::ApplySwitch();
}

}  // namespace Template::Scripts::Utils::SettingsTemplate
