/*
 * Pans a node while mouse button 0 is held; the pointer's change since the last frame sets only
 * the direction.
 */
#include "samples/utils/basic_camera_controller.h"

#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/input/input.h"

namespace Template::Scripts::Utils {

namespace {
engine::Vec2 NormalisedPointer() {
  const engine::Vec2 p = engine::Input::mousePosition();
  const float w = static_cast<float>(engine::Screen::width());
  const float h = static_cast<float>(engine::Screen::height());
  // A screen of zero width or height gives 0 instead of a division by zero.
  return {w > 0 ? p.x / w : 0.0f, h > 0 ? p.y / h : 0.0f};
}
}  // namespace

void BasicCameraController::Start() {
  _previousPos = NormalisedPointer();
  _tr = &node();
}

void BasicCameraController::Update() {
  // Restarting from the press position keeps pointer travel between two drags from counting as a
  // drag.
  if (engine::Input::GetMouseButtonDown(0)) _previousPos = NormalisedPointer();
  if (!engine::Input::GetMouseButton(0) || !_tr) return;

  const engine::Vec2 p = NormalisedPointer();
  const float dx = p.x - _previousPos.x;
  const float dy = p.y - _previousPos.y;
  engine::Vec3 m = _tr->right() * -dx - _tr->up() * dy;
  m.y = 0.0f;
  const float length = glm::length(m);
  // A still pointer gives a zero vector, which cannot be normalised, so the node stays put.
  m = length > 0.00001f ? m / length : engine::Vec3(0.0f);
  _tr->Translate(m * (engine::Time::deltaTime() * Speed));
  _previousPos = p;
}

}  // namespace Template::Scripts::Utils
