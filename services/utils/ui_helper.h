#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/ui/event_system.h"

namespace Template::Scripts::Utils {

// Whether the pointer is over a UI element.
class UiHelper {
 public:
  UiHelper() = delete;
  // Everything under the pointer, nearest first, in one list shared by every caller: use it
  // before the next call, which overwrites it. Empty when the scene has no event system.
  static std::vector<engine::RaycastResult>& RaycastMouse();
  static bool IsOnUi();

 private:
  static std::vector<engine::RaycastResult>& results();
};

}  // namespace Template::Scripts::Utils

namespace Template::Scripts::InputHelper {

// The pointer as a fraction of the screen, (0, 0) bottom-left to (1, 1) top-right, so drag
// distances do not depend on the screen's resolution.
class InputNormalized {
 public:
  InputNormalized() = delete;
  static engine::Vec2 GetMousePos();
};

}  // namespace Template::Scripts::InputHelper
