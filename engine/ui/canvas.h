#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/type_registry.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Graphic;

enum class RenderMode : std::uint8_t { ScreenSpaceOverlay, ScreenSpaceCamera };
template <>
struct EnumNames<RenderMode> {
  static constexpr const char* kTypeName = "RenderMode";
  static constexpr const char* kNames[] = {"ScreenSpaceOverlay", "ScreenSpaceCamera"};
};

// The root of a UI tree drawn over the screen. Its object needs a RectTransform; the canvas
// sizes it to the screen (divided by the scale factor) and places it so that UI world
// positions are screen pixels.
//
// With a reference resolution the UI scales with the screen: the factor blends the width and
// height ratios (in log space) by `matchWidthOrHeight` (0 = width, 1 = height), so a layout
// made for 1080x1920 reads the same on any phone. Without one, one UI unit is one pixel.
class Canvas final : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  // Screen-space-camera canvases name the camera they belong to; they are drawn over the
  // scene like overlays.
  Ref<Camera> worldCamera;
  // Higher draws later (on top) and is hit first.
  int sortingOrder = 0;
  Vec2 referenceResolution{0.0f};
  float matchWidthOrHeight = 0.5f;

  float scaleFactor() const;
  // The canvas rectangle in UI units.
  Vec2 size() const;

  // Places the canvas and lays out every RectTransform below it (inactive ones too, so an
  // element shown later is already in place).
  void Layout();

  // Visits the enabled graphics on active objects below the canvas in draw order (parents
  // before children, an object's components in order). The visitor gets the draw index too.
  template <class F>
  void ForEachGraphic(F&& visit) const;

 protected:
  // Lists the rectangles below while the scene loads, so the layouts in play find room made.
  void Awake() override;

 private:
  template <class F>
  static void Visit(const Node& n, int& index, F& visit);
  void CollectRects(Node& n, int parent);

  // The layout's walk, flattened: each rectangle below the canvas in the order the walk meets
  // them (parents first), with the entry its parent size and pivot come from (-1: what the
  // canvas lays out in) and the canvas on its own object, if any. Built again whenever the
  // scene's structure changed, as then a node or a component may have come or gone.
  struct Placed {
    RectTransform* rect;
    int parent;
    const Canvas* canvas;
  };
  std::vector<Placed> placed_;
  std::vector<Vec2> sizes_;  // per entry, during a layout
  std::uint64_t placedFor_ = 0;
};

}  // namespace engine

#include "engine/ui/graphic.h"

namespace engine {

template <class F>
void Canvas::Visit(const Node& n, int& index, F& visit) {
  const SceneObject& o = n.sceneObject();
  if (!o.activeInHierarchy()) return;
  for (const auto& c : o.components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (g && g->enabled()) visit(*g, index++);
  }
  for (const Node* child : n.children()) Visit(*child, index, visit);
}

template <class F>
void Canvas::ForEachGraphic(F&& visit) const {
  int index = 0;
  Visit(node(), index, visit);
}

}  // namespace engine
