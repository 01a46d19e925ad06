#include "services/settings/settings_handler.h"

#include "engine/input/input.h"
#include "engine/platform/url_opener.h"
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
  if (_view) _view->SetActive(true);
  _isOpen = true;
}

void SettingsHandler::CloseView() {
  if (_view) _view->SetActive(false);
  _isOpen = false;
}

void SettingsHandler::UpdateView() {
  const bool on = IsHaptic();
  if (_hapticOn) _hapticOn->SetActive(on);
  if (_hapticOff) _hapticOff->SetActive(!on);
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
