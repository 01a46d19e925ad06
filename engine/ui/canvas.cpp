#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/engine.h"

namespace engine {

namespace {

// Top-down, each level handing its rectangle's size and pivot to the next: the same values every
// element would find by asking its ancestors, at one look-up per element.
void LayoutTree(Node& n, Vec2 parentSize, Vec2 parentPivot) {
  if (auto* r = n.sceneObject().GetComponent<RectTransform>()) {
    parentSize = r->ApplyLayout(parentSize, parentPivot);
    parentPivot = r->pivot;
  }
  for (Node* child : n.children()) LayoutTree(*child, parentSize, parentPivot);
}

}  // namespace

float Canvas::scaleFactor() const {
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  const Engine& e = Engine::Current();
  const float w =
      std::log2(static_cast<float>(std::max(e.screenWidth(), 1)) / referenceResolution.x);
  const float h =
      std::log2(static_cast<float>(std::max(e.screenHeight(), 1)) / referenceResolution.y);
  return std::exp2(w + (h - w) * std::clamp(matchWidthOrHeight, 0.0f, 1.0f));
}

Vec2 Canvas::size() const {
  const Engine& e = Engine::Current();
  return Vec2(static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight())) /
         scaleFactor();
}

void Canvas::Layout() {
  Node& n = node();
  const Engine& e = Engine::Current();
  const float k = scaleFactor();
  const Vec3 centre(static_cast<float>(e.screenWidth()) / 2,
                    static_cast<float>(e.screenHeight()) / 2, 0.0f);
  // What the children lay out in: this rectangle, or the nearest one above a canvas without its
  // own (the screen at the top).
  Vec2 inSize(static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight()));
  Vec2 inPivot(0.0f);
  if (auto* r = GetComponent<RectTransform>()) {
    r->anchorMin = r->anchorMax = Vec2(0.0f);
    r->pivot = Vec2(0.5f);
    r->sizeDelta = size();
    r->anchoredPosition = Vec2(centre);
    inSize = r->sizeDelta;
    inPivot = r->pivot;
  } else if (const RectTransform* above = RectTransform::Above(n)) {
    inSize = above->size();
    inPivot = above->pivot;
  }
  // Only touch the node when something changed, so followers of its version stay quiet.
  if (n.position() != centre) n.SetPosition(centre);
  if (n.localScale() != Vec3(k)) n.SetLocalScale(Vec3(k));
  if (n.rotation() != IdentityQuat()) n.SetRotation(IdentityQuat());
  for (Node* child : n.children()) LayoutTree(*child, inSize, inPivot);
}

Canvas* Graphic::canvas() const {
  return GetComponentInParent<Canvas>();
}

}  // namespace engine
