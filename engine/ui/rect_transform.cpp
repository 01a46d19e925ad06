/*
 * Turns anchors, pivot and size into a node position and a screen rectangle. Layout writes the
 * node's local position, and ScreenRect reads the node back, so it is current only after a layout.
 * An object with a Canvas takes its size from that canvas and is not placed here.
 */
#include "engine/ui/rect_transform.h"

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"

namespace engine {

RectTransform* RectTransform::Above(const Node& n) {
  for (const Node* p = n.parent(); p; p = p->parent()) {
    if (auto* r = p->sceneObject().GetComponent<RectTransform>()) return r;
  }
  return nullptr;
}

Vec2 RectTransform::ParentSize() const {
  if (const RectTransform* p = parentRect()) return p->size();
  const Engine& e = Engine::Current();
  return Vec2(static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight()));
}

Vec2 RectTransform::ParentPivot() const {
  const RectTransform* p = parentRect();
  // At the top of the tree the parent is the screen, with its origin at the lower-left corner.
  return p ? p->pivot : Vec2(0.0f);
}

Vec2 RectTransform::size() const {
  return SizeIn(ParentSize());
}

Vec2 RectTransform::SizeIn(Vec2 parentSize) const {
  return SizeIn(parentSize, GetComponent<Canvas>());
}

Vec2 RectTransform::SizeIn(Vec2 parentSize, const Canvas* own) const {
  // A canvas sizes its own rectangle to the screen, whatever its fields say.
  if (own) return own->size();
  // Anchors 0 and 1 in a parent 800 wide with a sizeDelta of -20 give 780.
  return (anchorMax - anchorMin) * parentSize + sizeDelta;
}

Rect RectTransform::rect() const {
  const Vec2 s = size();
  return Rect{-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Vec2 RectTransform::AnchorReference(Vec2 parent, Vec2 parentPivot) const {
  // Local positions count from the parent's pivot: a parent 200 wide with pivot 0.5 starts at
  // -100.
  const Vec2 parentMin = -parentPivot * parent;
  const Vec2 lo = parentMin + anchorMin * parent;
  const Vec2 hi = parentMin + anchorMax * parent;
  return lo + (hi - lo) * pivot;
}

void RectTransform::ApplyLayout() {
  ApplyLayout(ParentSize(), ParentPivot());
}

Vec2 RectTransform::ApplyLayout(Vec2 parentSize, Vec2 parentPivot) {
  return Place(parentSize, parentPivot, GetComponent<Canvas>());
}

Vec2 RectTransform::Place(Vec2 parentSize, Vec2 parentPivot, const Canvas* own) {
  if (own) return own->size();  // the canvas places itself
  Node& n = node();
  const Vec2 reference = AnchorReference(parentSize, parentPivot);
  const Vec2 current(n.localPosition());
  // With reference 10 and 30 written last time, a node now at 50 gets anchoredPosition 40 and
  // stays put. The first layout skips this, so the authored value wins.
  if (laidOut_ && current != writtenPosition_) anchoredPosition = current - reference;
  const Vec2 wanted = reference + anchoredPosition;
  if (wanted != current) n.SetLocalPosition(Vec3(wanted, n.localPosition().z));
  writtenPosition_ = wanted;
  laidOut_ = true;
  return SizeIn(parentSize, nullptr);
}

Rect RectTransform::ScreenRect() const {
  const Node& n = node();
  const Vec3 scale = n.lossyScale();
  const Vec2 s = size() * Vec2(scale);
  const Vec2 p(n.position());
  return Rect{p.x - pivot.x * s.x, p.y - pivot.y * s.y, s.x, s.y};
}

}  // namespace engine
