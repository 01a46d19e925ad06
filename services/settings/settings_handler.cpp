#include "services/settings/settings_handler.h"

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
  _isOpen = true;
}

void SettingsHandler::CloseView() {
  Require(_view, "SettingsHandler: the panel's _view").SetActive(false);
  _isOpen = false;
}

void SettingsHandler::UpdateView() {
  const bool on = IsHaptic();
  Require(_hapticOn, "SettingsHandler: _hapticOn").SetActive(on);
  Require(_hapticOff, "SettingsHandler: _hapticOff").SetActive(!on);
}

void SettingsHandler::OpenPrivacyPolicy() {
  engine::OpenURL(_url);
}

void SettingsHandler::LateUpdate() {
  if (!_isOpen || !engine::Input::GetMouseButtonUp(0)) return;
  if (!UiHelper::IsOnUi()) CloseView();
  UpdateView();
}

}  // namespace Template::Scripts::Utils::SettingsTemplate
