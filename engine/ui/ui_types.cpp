/*
 * Describes the UI components to the type registry, pairing a string name with each type and with
 * pointers to its public members.
 */
#include "engine/ui/ui_types.h"

#include "engine/core/type_registry.h"
#include "engine/render/render_types.h"
#include "engine/ui/event_system.h"

namespace engine {

void RegisterUiTypes() {
  RegisterRenderTypes();  // canvases name cameras
  auto& r = TypeRegistry::Instance();
  // On a canvas's own object, Canvas::Layout overwrites all five values, so registered values last
  // only on other rectangles.
  r.Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
  // Scaling needs both referenceResolution components above zero, else the factor is 1. With
  // 1080x1920 on a 2160x1920 screen and a match of 0.5, the log ratios 1 and 0 blend to 0.5,
  // giving about 1.41.
  r.Register<Canvas>("Canvas")
      .Field("renderMode", &Canvas::renderMode)
      .Field("worldCamera", &Canvas::worldCamera)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("referenceResolution", &Canvas::referenceResolution)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  // Image and Text take these two fields through Inherit; the state tint is left out, being set at
  // run time.
  r.RegisterAbstract<Graphic>("Graphic")
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget);
  r.Register<Image>("Image")
      .Inherit<Graphic>()
      .Field("cornerRadius", &Image::cornerRadius)
      .Field("ringWidth", &Image::ringWidth);
  r.Register<Text>("Text")
      .Inherit<Graphic>()
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("fontStyle", &Text::fontStyle)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("outlineWidth", &Text::outlineWidth)
      .Field("outlineColor", &Text::outlineColor);
  // Press checks active and interactable itself, so calling it as an action obeys the same
  // conditions as a click.
  r.Register<Button>("Button")
      .Field("interactable", &Button::interactable)
      .Field("onClick", &Button::onClick)
      .Field("targetGraphic", &Button::targetGraphic)
      .Field("normalColor", &Button::normalColor)
      .Field("pressedColor", &Button::pressedColor)
      .Field("disabledColor", &Button::disabledColor)
      .Action("Press", &Button::Press);
  r.RegisterAbstract<BaseRaycaster>("BaseRaycaster");
  r.Register<GraphicRaycaster>("GraphicRaycaster");
  r.Register<EventSystem>("EventSystem");
}

}  // namespace engine
