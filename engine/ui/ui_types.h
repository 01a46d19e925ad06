#pragma once

namespace engine {

// Registers the UI components (Canvas, RectTransform, Image, Text, Button, EventSystem,
// GraphicRaycaster) with the type registry; safe to call more than once.
void RegisterUiTypes();

}  // namespace engine
