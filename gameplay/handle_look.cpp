#include "gameplay/handle_look.h"

#include <cmath>

namespace Project::Scripts {

void HandleLook::Awake() {
  _restScale = node().localScale();
  if (const auto* renderer = GetComponent<engine::MeshRenderer>()) _restColor = renderer->color;
  if (engine::SceneObject* line = _line.Get()) line->SetActive(false);
}

void HandleLook::SetGrabbed(bool grabbed) {
  if (_grabbed == grabbed) return;
  _grabbed = grabbed;
  node().SetLocalScale(grabbed ? _restScale * kGrabbedScale : _restScale);
  if (auto* renderer = GetComponent<engine::MeshRenderer>()) {
    // Held, the handle lights up a little towards white.
    renderer->color =
        grabbed ? engine::Color(glm::mix(engine::Vec3(_restColor), engine::Vec3(1.0f), 0.45f),
                                _restColor.w)
                : _restColor;
  }
}

void HandleLook::OnDisable() {
  SetGrabbed(false);
  _leftBehind = false;
  if (engine::SceneObject* line = _line.Get()) line->SetActive(false);
}

void HandleLook::LateUpdate() {
  // After the IK of this frame: the hand is where the solver put it.
  const engine::Node* hand = _hand.Get();
  _leftBehind = hand && glm::distance(hand->position(), node().position()) > _slack;
  engine::SceneObject* line = _line.Get();
  if (!line) return;
  if (line->activeSelf() != _leftBehind) line->SetActive(_leftBehind);
  if (_leftBehind) PlaceLine();
}

void HandleLook::PlaceLine() {
  engine::Node& line = _line->node();
  if (line.parent() != &node()) return;  // placed in the handle's own space
  const engine::Vec3 to = node().InverseTransformPoint(_hand->position());
  const float length = glm::length(to);
  const float scale = node().lossyScale().x;
  if (!(length > 0.0f) || !(scale > 0.0f)) return;
  line.SetLocalPosition(to * 0.5f);
  line.SetLocalRotation(engine::Quat(engine::Vec3(0, 1, 0), to / length));
  // The cylinder is 2 tall and 1 across.
  const float width = _lineWidth / scale;
  line.SetLocalScale(engine::Vec3(width, length * 0.5f, width));
}

}  // namespace Project::Scripts
