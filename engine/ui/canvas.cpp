#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace engine {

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
  // Top-down, each rectangle handing its size and pivot to the ones below it: the same values
  // every element would find by asking its ancestors, without a look-up per element.
  const std::uint64_t structure = sceneObject().scene().structureVersion();
  if (placedFor_ != structure) {
    placed_.clear();
    for (Node* child : n.children()) CollectRects(*child, -1);
    placedFor_ = structure;
  }
  sizes_.resize(placed_.size());
  for (std::size_t i = 0; i < placed_.size(); ++i) {
    const Placed& p = placed_[i];
    const auto up = static_cast<std::size_t>(p.parent);
    sizes_[i] = p.parent < 0 ? p.rect->Place(inSize, inPivot, p.canvas)
                             : p.rect->Place(sizes_[up], placed_[up].rect->pivot, p.canvas);
  }
}

void Canvas::Awake() {
  placed_.clear();
  for (Node* child : node().children()) CollectRects(*child, -1);
  placedFor_ = sceneObject().scene().structureVersion();
  sizes_.reserve(placed_.size());
}

void Canvas::CollectRects(Node& n, int parent) {
  if (auto* r = n.sceneObject().GetComponent<RectTransform>()) {
    placed_.push_back({r, parent, r->GetComponent<Canvas>()});
    parent = static_cast<int>(placed_.size() - 1);
  }
  for (Node* child : n.children()) CollectRects(*child, parent);
}

Canvas* Graphic::canvas() const {
  return GetComponentInParent<Canvas>();
}

}  // namespace engine
