#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/graphic.h"

namespace engine {

// A clickable UI element. Clicks come from the EventSystem (press and release on this button)
// and run `onClick`: the calls wired in the scene file first, then listeners added in code.
class Button final : public Behaviour {
 public:
  bool interactable = true;
  SceneEvent onClick;
  // The graphic tinted by the button's state; defaults to the Graphic on the same object.
  Ref<Graphic> targetGraphic;
  Color normalColor{1.0f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  bool IsInteractable() const { return interactable; }
  void SetInteractable(bool value) { interactable = value; }
  bool IsActive() const { return isActiveAndEnabled(); }

  // What a click does: runs `onClick` when the button is active and interactable.
  void Press();

  // Set by the EventSystem while a press that began on this button is held.
  void SetPressed(bool pressed) { pressed_ = pressed; }
  bool isPressed() const { return pressed_; }

 protected:
  void Awake() override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  Graphic* Target() const;
  bool pressed_ = false;
};

}  // namespace engine
