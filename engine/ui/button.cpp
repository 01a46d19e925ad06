/*
 * Gates clicks on the button's state and refreshes its graphic's tint in each LateUpdate, with
 * disabled taking precedence over pressed.
 */
#include "engine/ui/button.h"

namespace engine {

void Button::Awake() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

Graphic* Button::Target() const {
  return targetGraphic.Get();
}

void Button::Press() {
  if (!IsActive() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::LateUpdate() {
  Graphic* g = Target();
  if (!g) return;
  if (!interactable) {
    g->SetStateTint(disabledColor);
  } else if (pressed_) {
    g->SetStateTint(pressedColor);
  } else {
    g->SetStateTint(normalColor);
  }
}

void Button::OnDisable() {
  // Forgets a held press, so the button does not come back looking pressed.
  pressed_ = false;
  if (Graphic* g = Target()) g->SetStateTint(normalColor);
}

}  // namespace engine
