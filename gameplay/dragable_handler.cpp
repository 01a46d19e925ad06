/*
 * Finds the drag handles once at sync start and keeps references to them, then polls the left
 * mouse button each frame. A press casts a ray from the handler's camera to choose a handle, and
 * while the button is held, pointer travel is passed on to that handle. Signals switch the whole
 * set of handles on or off. The press, move and highlight steps share `_isDrag` and `_current`.
 */
#include "gameplay/dragable_handler.h"

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/physics/colliders.h"
#include "gameplay/handle_look.h"
#include "services/utils/require.h"
#include "services/utils/ui_helper.h"

namespace Project::Scripts {

using Template::Scripts::InputHelper::InputNormalized;
using Template::Scripts::Utils::Require;

void DragableHandler::OnSyncStart() {
  elements.clear();
  for (MovableOnMouse* handle : engine::FindObjectsOfType<MovableOnMouse>()) {
    elements.emplace_back(handle);
  }
  // Room for every collider a press's ray may pass through — the scene's, and the lines' spheres
  // made after the start — so the first press of a level does not grow the list.
  constexpr std::size_t kLinesRoom = 128;
  _hits.reserve(engine::FindObjectsOfType<engine::Collider>().size() + kLinesRoom);
  auto& bus = Require(_signalBus, "DragableHandler: the signal bus");
  bus.Sub(this, &DragableHandler::OnFinish);
  bus.Sub(this, &DragableHandler::EnableElements);
}

// The order matters: a press sets the start point before the first move reads it, a release still
// applies that frame's travel, and the highlight comes last, so it shows the frame's final state.
void DragableHandler::Update() {
  if (engine::Input::GetMouseButtonDown(0)) SetStartDrag();
  if (engine::Input::GetMouseButton(0)) UpdateDrag();
  if (engine::Input::GetMouseButtonUp(0)) _isDrag = false;
  ShowGrab();
}

void DragableHandler::ShowGrab() {
  HandleLook* held = _isDrag && _current ? _current->GetComponent<HandleLook>() : nullptr;
  // Acts only on a change, so a steady hold or an idle frame stops here.
  if (held == _shownGrab.Get()) return;
  if (HandleLook* was = _shownGrab.Get()) was->SetGrabbed(false);
  if (held) held->SetGrabbed(true);
  _shownGrab = engine::Ref<HandleLook>(held);
}

void DragableHandler::SetStartDrag() {
  // Cleared first, so a press that hits no handle leaves no drag running.
  _isDrag = false;
  auto& camera = Require(Require(_cameraHandler, "DragableHandler: its _cameraHandler")._camera,
                         "DragableHandler: the camera handler's _camera");
  engine::Physics::RaycastAll(camera.ScreenPointToRay(engine::Input::mousePosition()), _hits);
  // Hits that match no handle are skipped, so a collider in front does not block a handle behind
  // it. The collider must sit on the handle's own object, not on a child.
  for (const engine::RaycastHit& hit : _hits) {
    if (!hit.collider) continue;
    const engine::SceneObject& hitObject = hit.collider->sceneObject();
    for (const engine::Ref<MovableOnMouse>& handle : elements) {
      if (!handle || &handle->sceneObject() != &hitObject) continue;
      const engine::Ref<MovableOnMouse> selected = handle;  // the handlers below may touch the list
      Require(_signalBus, "DragableHandler: the signal bus")
          .Fire(OnStartFirstTrailer{false, false});
      _startDrag = InputNormalized::GetMousePos();
      _current = selected;
      _isDrag = true;
      return;
    }
  }
}

void DragableHandler::UpdateDrag() {
  if (!_isDrag) return;
  if (!_current) {
    // The handle went away mid-drag: the drag ends instead of touching it.
    _isDrag = false;
    return;
  }
  const engine::Vec2 p = InputNormalized::GetMousePos();
  // With PowerToDrag at 50, travel from x 0.50 to 0.52 gives an offset of 1 in X; depth gets 0.
  _current->MoveIkObject(
      engine::Vec3(PowerToDrag * (p.x - _startDrag.x), PowerToDrag * (p.y - _startDrag.y), 0.0f));
  // Moves the start point up, so the next frame sends only new travel rather than the whole drag
  // again.
  _startDrag = InputNormalized::GetMousePos();
}

void DragableHandler::EnableElements(OnEnterSlowMo) {
  SetElementsActive(true);
}

void DragableHandler::OnFinish(FinishSignal) {
  SetElementsActive(false);
}

void DragableHandler::SetElementsActive(bool active) {
  for (const engine::Ref<MovableOnMouse>& handle : elements) {
    if (handle) handle->sceneObject().SetActive(active);
  }
}

}  // namespace Project::Scripts
