/*
 * Asks the current event system what lies under the mouse, and separately scales the mouse
 * position by the screen size.
 */
#include "services/utils/ui_helper.h"

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace Template::Scripts::Utils {

std::vector<engine::RaycastResult>& UiHelper::results() {
  // Built on the first call and kept afterwards, so the returned reference outlives the call.
  static std::vector<engine::RaycastResult> list;
  return list;
}

std::vector<engine::RaycastResult>& UiHelper::RaycastMouse() {
  auto& list = results();
  engine::EventSystem* eventSystem = engine::EventSystem::current();
  engine::PointerEventData pointer(eventSystem);
  pointer.pointerId = -1;
  pointer.position = engine::Input::mousePosition();
  // Cleared before the null check, so a missing event system cannot leave the previous call's
  // hits.
  list.clear();
  // Without an event system nothing is under the pointer rather than a crash.
  if (eventSystem) eventSystem->RaycastAll(pointer, list);
  return list;
}

bool UiHelper::IsOnUi() {
  for (const auto& result : RaycastMouse()) {
    if (result.isValid()) return true;
  }
  return false;
}

}  // namespace Template::Scripts::Utils

namespace Template::Scripts::InputHelper {

engine::Vec2 InputNormalized::GetMousePos() {
  const engine::Vec2 pointer = engine::Input::mousePosition();
  // Each axis has its own divisor: x 270 on a 1080-wide screen gives 0.25.
  return {pointer.x / static_cast<float>(engine::Screen::width()),
          pointer.y / static_cast<float>(engine::Screen::height())};
}

}  // namespace Template::Scripts::InputHelper
