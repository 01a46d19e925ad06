#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"

namespace engine {

class EventSystem;
class BaseRaycaster;

// Where a pointer is, for a raycast.
struct PointerEventData {
  explicit PointerEventData(EventSystem* eventSystem = nullptr) : eventSystem(eventSystem) {}
  EventSystem* eventSystem;
  int pointerId = -1;   // -1: the mouse or the primary touch
  Vec2 position{0.0f};  // pixels, origin bottom-left
};

// One UI element under the pointer.
struct RaycastResult {
  Ref<SceneObject> gameObject;
  Ref<BaseRaycaster> module;  // the raycaster that found it
  float distance = 0.0f;
  int sortingOrder = 0;
  int depth = 0;  // draw index within its canvas; higher is on top
  Vec2 screenPosition{0.0f};

  // It names a live object and the raycaster that found it.
  bool isValid() const { return static_cast<bool>(gameObject) && static_cast<bool>(module); }
};

// Finds what lies under a pointer; the EventSystem asks every active raycaster.
class BaseRaycaster : public Behaviour {
 public:
  virtual void Raycast(const PointerEventData& eventData,
                       std::vector<RaycastResult>& resultAppendList) = 0;
  // Results of a higher priority come first.
  virtual int sortOrderPriority() const { return 0; }
};

// Hits the raycast-target graphics of the canvas on the same object.
class GraphicRaycaster final : public BaseRaycaster {
 public:
  void Raycast(const PointerEventData& eventData,
               std::vector<RaycastResult>& resultAppendList) override;
  int sortOrderPriority() const override;
};

// Turns the pointer into UI clicks each frame: a click is a press and a release on the same
// button. The most recently enabled EventSystem is the current one.
class EventSystem final : public Behaviour {
 public:
  static EventSystem* current();

  // Clears `raycastResults` and fills it with everything under the pointer, top-most first.
  void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults);
  // Whether the primary pointer is over any UI element now.
  bool IsPointerOverGameObject();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  Button* ButtonUnder(Vec2 position);

  static constexpr std::size_t kRoomForHits = 64;
  static constexpr std::size_t kRoomForRaycasters = 16;

  Ref<Button> pressed_;
  std::vector<RaycastResult> scratch_;
  std::vector<BaseRaycaster*> raycasters_;
};

// Every UI element to draw this frame, canvases in sorting order, each in draw order.
struct UiDrawItem {
  enum class Kind { Image, Text };
  Kind kind = Kind::Image;
  Rect rect;  // pixels
  Color color{1.0f};
  float scale = 1.0f;  // UI units to pixels
  const Image* image = nullptr;
  const Text* text = nullptr;
};

struct UiDrawList {
  std::vector<UiDrawItem> items;
  std::vector<Canvas*> canvases;  // scratch, kept for its capacity
};

// Lays out the scene's canvases and lists what to draw; allocates nothing once warm.
void CollectUiDrawList(Scene& scene, UiDrawList& list);

}  // namespace engine
