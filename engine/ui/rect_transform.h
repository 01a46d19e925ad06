#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Canvas;

// An axis-aligned rectangle; (x, y) is its lower-left corner.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool Contains(const Vec2& p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
};

// A UI element's rectangle inside its parent's: anchors are fractions of the parent rectangle,
// the pivot a fraction of this one. `anchoredPosition` places the pivot relative to the anchor
// point (the pivot-weighted point between the anchors); `sizeDelta` is the size beyond the
// anchors' span (the whole size when the anchors coincide).
//
// The node's local position follows these values (UI units, y up); moving the node directly,
// as a cursor script does, moves the anchored position with it.
class RectTransform final : public Component {
 public:
  Vec2 anchorMin{0.5f};
  Vec2 anchorMax{0.5f};
  Vec2 pivot{0.5f};
  Vec2 anchoredPosition{0.0f};
  Vec2 sizeDelta{100.0f};

  // In this element's own space, relative to its pivot: x = -pivot.x * width.
  Rect rect() const;
  Vec2 size() const;
  // The rectangle in screen pixels (origin bottom-left), scale of the node chain included.
  Rect ScreenRect() const;

  // The nearest ancestor's RectTransform (null at the top of the UI tree).
  RectTransform* parentRect() const { return Above(node()); }
  // The nearest RectTransform above a node, which need not have one itself.
  static RectTransform* Above(const Node& n);

  // Writes the node's local position from the values above, first taking over a position that
  // was set on the node directly since the last layout.
  void ApplyLayout();
  // The same, with the parent rectangle's size and pivot already known (a layout walking down
  // the tree knows them, instead of asking every ancestor again); returns size().
  Vec2 ApplyLayout(Vec2 parentSize, Vec2 parentPivot);

 private:
  friend class Canvas;
  // ApplyLayout with the canvas on this object, if any, already known.
  Vec2 Place(Vec2 parentSize, Vec2 parentPivot, const Canvas* own);
  Vec2 ParentSize() const;
  // The size within a parent rectangle of `parentSize`.
  Vec2 SizeIn(Vec2 parentSize) const;
  Vec2 SizeIn(Vec2 parentSize, const Canvas* own) const;
  Vec2 ParentPivot() const;
  Vec2 AnchorReference(Vec2 parentSize, Vec2 parentPivot) const;

  bool laidOut_ = false;
  Vec2 writtenPosition_{0.0f};
};

}  // namespace engine
