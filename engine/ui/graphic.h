#pragma once

#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Canvas;

// A UI element that draws into its RectTransform's rectangle and can catch pointer raycasts.
class Graphic : public Behaviour {
 public:
  Color color{1.0f};
  bool raycastTarget = true;

  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  Canvas* canvas() const;

  // What a button's state adds on top of `color` (pressed, disabled); the drawn colour is
  // color * stateTint.
  const Color& stateTint() const { return stateTint_; }
  void SetStateTint(const Color& tint) { stateTint_ = tint; }
  Color drawColor() const { return color * stateTint_; }

 private:
  Color stateTint_{1.0f};
};

// A filled rectangle, optionally with rounded corners (UI units); with a ring width, only a band
// that wide inside its edge is drawn (a round image becomes a ring).
class Image final : public Graphic {
 public:
  float cornerRadius = 0.0f;
  float ringWidth = 0.0f;  // UI units; 0 fills the shape
};

enum class TextAnchor : std::uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
template <>
struct EnumNames<TextAnchor> {
  static constexpr const char* kTypeName = "TextAnchor";
  static constexpr const char* kNames[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                           "MiddleLeft", "MiddleCenter", "MiddleRight",
                                           "LowerLeft",  "LowerCenter",  "LowerRight"};
};

enum class FontStyle : std::uint8_t { Normal, Bold };
template <>
struct EnumNames<FontStyle> {
  static constexpr const char* kTypeName = "FontStyle";
  static constexpr const char* kNames[] = {"Normal", "Bold"};
};

// A string in DejaVu Sans, wrapped at word boundaries to its rectangle's width.
class Text final : public Graphic {
 public:
  Text() { color = Color(0.196f, 0.196f, 0.196f, 1.0f); }

  std::string text;
  int fontSize = 14;  // UI units
  TextAnchor alignment = TextAnchor::UpperLeft;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1.0f;
  // An outline around the glyphs keeps light text readable over a busy 3D scene.
  float outlineWidth = 0.0f;  // UI units
  Color outlineColor{0.0f, 0.0f, 0.0f, 1.0f};

  void SetText(std::string value) { text = std::move(value); }
};

}  // namespace engine
