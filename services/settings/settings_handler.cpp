/*
 * Opens and closes the settings panel and matches its on/off objects to the stored switches. While
 * it is open, LateUpdate closes it on Escape or on a release that TappedOutside accepts. OpenView
 * sets a flag that makes LateUpdate skip the opening release.
 */
#include "services/settings/settings_handler.h"

#include <utility>

#include "engine/input/input.h"
#include "engine/platform/url_opener.h"
#include "services/utils/require.h"
#include "services/utils/ui_helper.h"

namespace Template::Scripts::Utils::SettingsTemplate {

void SettingsHandler::Awake() {
  CloseView();
  UpdateView();
}

void SettingsHandler::OpenView() {
  if (_isOpen) {
    CloseView();
    return;
  }
  Require(_view, "SettingsHandler: the panel's _view").SetActive(true);
  if (_blocker) _blocker->SetActive(true);
  _isOpen = true;
  _openedThisFrame = true;
}

void SettingsHandler::CloseView() {
  if (_blocker) _blocker->SetActive(false);
  Require(_view, "SettingsHandler: the panel's _view").SetActive(false);
  _isOpen = false;
}

void SettingsHandler::UpdateView() {
  const bool on = IsHaptic();
  Require(_hapticOn, "SettingsHandler: _hapticOn").SetActive(on);
  Require(_hapticOff, "SettingsHandler: _hapticOff").SetActive(!on);
  const bool sound = IsSound();
  if (_soundOn) _soundOn->SetActive(sound);
  if (_soundOff) _soundOff->SetActive(!sound);
}

void SettingsHandler::OpenPrivacyPolicy() {
  engine::OpenURL(_url);
}

bool SettingsHandler::TappedOutside() const {
  // Only the top-most element counts: the blocker lies over everything but the panel.
  for (const auto& result : UiHelper::RaycastMouse()) {
    // Without a blocker, any valid hit counts as inside, so only a tap that hits nothing closes
    // the panel.
    if (result.isValid()) return _blocker && result.gameObject.Get() == _blocker.Get();
  }
  return true;
}

void SettingsHandler::LateUpdate() {
  // Taken before the early return, so the flag is spent even if the panel has already closed
  // again.
  const bool openedNow = std::exchange(_openedThisFrame, false);
  if (!_isOpen || openedNow) return;
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
    CloseView();
    return;
  }
  if (!engine::Input::GetMouseButtonUp(0)) return;
  if (TappedOutside()) CloseView();
  // The switch handlers only store the value; this refresh makes the change visible.
  UpdateView();
}

}  // namespace Template::Scripts::Utils::SettingsTemplate
