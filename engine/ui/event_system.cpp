#include "engine/ui/event_system.h"

#include <algorithm>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace engine {

namespace {

Ref<EventSystem>& CurrentSlot() {
  static Ref<EventSystem> current;
  return current;
}

// The enabled components of type T on active objects of the scene, in hierarchy order, added to
// `out`. Asked at every press and every drawn frame: the scene is searched again only when its
// structure changed.
template <class T>
void CollectActive(const Scene& scene, std::vector<T*>& out) {
  // One query per T and thread outlives the call, which is what lets its result be reused.
  // Components are appended, so callers clear `out` first.
  thread_local SceneQuery<T> query;
  for (T* t : query.Active(&scene)) {
    if (t->enabled()) out.push_back(t);
  }
}

}  // namespace

// ---------------------------------------------------------------- raycasters

int GraphicRaycaster::sortOrderPriority() const {
  const Canvas* canvas = GetComponent<Canvas>();
  return canvas ? canvas->sortingOrder : 0;
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData,
                               std::vector<RaycastResult>& resultAppendList) {
  Canvas* canvas = GetComponent<Canvas>();
  if (!canvas || !canvas->enabled()) return;
  canvas->Layout();
  const int order = canvas->sortingOrder;
  // Earlier raycasters' hits stay in place: with three already listed and draw indices 0, 2, 5
  // added, only the last three turn round, to 5, 2, 0.
  const std::size_t first = resultAppendList.size();
  canvas->ForEachGraphic([&](Graphic& g, int index) {
    if (!g.raycastTarget) return;
    const RectTransform* r = g.rectTransform();
    if (!r || !r->ScreenRect().Contains(eventData.position)) return;
    RaycastResult hit;
    hit.gameObject = &g.sceneObject();
    hit.module = this;
    hit.sortingOrder = order;
    hit.depth = index;
    hit.screenPosition = eventData.position;
    resultAppendList.push_back(hit);
  });
  // The last drawn is on top.
  std::reverse(resultAppendList.begin() + static_cast<std::ptrdiff_t>(first),
               resultAppendList.end());
}

// ---------------------------------------------------------------- event system

EventSystem* EventSystem::current() {
  return CurrentSlot().Get();
}

void EventSystem::OnEnable() {
  CurrentSlot() = this;
  // Room for what a press finds, made while the scene loads rather than at the first press.
  scratch_.reserve(kRoomForHits);
  raycasters_.reserve(kRoomForRaycasters);
  // The search for raycasters keeps its lists: searched once now, it has their room.
  CollectActive(sceneObject().scene(), raycasters_);
  raycasters_.clear();
}

void EventSystem::OnDisable() {
  // If another system was enabled after this one, the slot names that one and must survive.
  if (CurrentSlot().Get() == this) CurrentSlot().Reset();
  if (Button* b = pressed_.Get()) b->SetPressed(false);
  pressed_.Reset();
}

void EventSystem::RaycastAll(const PointerEventData& eventData,
                             std::vector<RaycastResult>& raycastResults) {
  raycastResults.clear();
  raycasters_.clear();
  if (const Scene* scene = Engine::Current().activeScene()) CollectActive(*scene, raycasters_);
  for (BaseRaycaster* r : raycasters_) r->Raycast(eventData, raycastResults);
  // Insertion sort: stable like std::stable_sort but without its temporary buffer, and only a
  // few elements are ever under the pointer. Each raycaster's hits arrive already top-most first.
  const auto above = [](const RaycastResult& a, const RaycastResult& b) {
    const int pa = a.module ? a.module->sortOrderPriority() : 0;
    const int pb = b.module ? b.module->sortOrderPriority() : 0;
    if (pa != pb) return pa > pb;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.module.Get() != b.module.Get()) return false;
    return a.depth > b.depth;
  };
  auto& r = raycastResults;
  for (std::size_t i = 1; i < r.size(); ++i) {
    for (std::size_t j = i; j > 0 && above(r[j], r[j - 1]); --j) std::swap(r[j - 1], r[j]);
  }
}

bool EventSystem::IsPointerOverGameObject() {
  PointerEventData data(this);
  data.position = Engine::Current().input().pointerPosition;
  RaycastAll(data, scratch_);
  return std::any_of(scratch_.begin(), scratch_.end(),
                     [](const RaycastResult& r) { return r.isValid(); });
}

Button* EventSystem::ButtonUnder(Vec2 position) {
  PointerEventData data(this);
  data.position = position;
  RaycastAll(data, scratch_);
  // Only the top-most element receives the pointer; the event goes up from it to the nearest
  // button, so a click on a button's label is a click on the button.
  for (const RaycastResult& hit : scratch_) {
    if (!hit.isValid()) continue;
    for (const Node* n = &hit.gameObject->node(); n; n = n->parent()) {
      auto* b = n->sceneObject().GetComponent<Button>();
      // A disabled button is passed over and the climb goes on; a non-interactable one is still
      // returned.
      if (b && b->isActiveAndEnabled()) return b;
    }
    // A graphic with no active button above it blocks the buttons it covers.
    return nullptr;
  }
  return nullptr;
}

void EventSystem::Update() {
  const InputState& in = Engine::Current().input();
  // The press is handled before the release, so both arriving in one frame can still make a click.
  if (in.pointerDown) {
    if (Button* old = pressed_.Get()) old->SetPressed(false);
    Button* b = ButtonUnder(in.pointerPosition);
    // Remembered even when not interactable; only the pressed look is withheld.
    pressed_ = b;
    if (b && b->IsInteractable()) b->SetPressed(true);
  }
  if (in.pointerUp) {
    Button* pressed = pressed_.Get();
    // Emptied before Press, so code run by the click finds no button held.
    pressed_.Reset();
    // Without this return, a release over no button would match null with null and call Press on
    // null.
    if (!pressed) return;
    pressed->SetPressed(false);
    if (ButtonUnder(in.pointerPosition) == pressed) pressed->Press();
  }
}

// ---------------------------------------------------------------- drawing

void CollectUiDrawList(Scene& scene, UiDrawList& list) {
  list.items.clear();
  list.canvases.clear();
  CollectActive(scene, list.canvases);
  // Insertion sort: stable like std::stable_sort but without its temporary buffer, and there
  // are only ever a few canvases.
  auto& c = list.canvases;
  for (std::size_t i = 1; i < c.size(); ++i) {
    // The strict comparison leaves equal canvases in hierarchy order: 2, 0, 0 becomes 0, 0, 2 with
    // the two zeros unswapped.
    for (std::size_t j = i; j > 0 && c[j - 1]->sortingOrder > c[j]->sortingOrder; --j) {
      std::swap(c[j - 1], c[j]);
    }
  }
  for (Canvas* canvas : list.canvases) {
    canvas->Layout();
    canvas->ForEachGraphic([&](Graphic& g, int) {
      const RectTransform* r = g.rectTransform();
      if (!r) return;
      UiDrawItem item;
      item.rect = r->ScreenRect();
      item.color = g.drawColor();
      item.scale = r->node().lossyScale().x;
      if (auto* text = dynamic_cast<const Text*>(&g)) {
        item.kind = UiDrawItem::Kind::Text;
        item.text = text;
      } else if (auto* image = dynamic_cast<const Image*>(&g)) {
        item.kind = UiDrawItem::Kind::Image;
        item.image = image;
      } else {
        // Other kinds of Graphic yield no draw item, though GraphicRaycaster can still hit them.
        return;
      }
      list.items.push_back(item);
    });
  }
}

}  // namespace engine
