/*
 * Splits keyboard movement into reading and applying: HeldMoveKeys fills the flags, and Move steps
 * a node by flags from whatever source.
 */
#include "samples/moves.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/input/input.h"

namespace samples {

namespace {
void Step(engine::Node& node, const engine::Vec3& axis) {
  // Scaling by frame time keeps the speed independent of frame rate: a 0.02 second frame moves
  // 0.02 units.
  node.Translate(axis * engine::Time::deltaTime());
}
}  // namespace

MoveFlags HeldMoveKeys() {
  using engine::Input;
  using engine::KeyCode;
  // Positional, so the order must match MoveFlags: up, down, left, right.
  return {Input::GetKey(KeyCode::W), Input::GetKey(KeyCode::S), Input::GetKey(KeyCode::A),
          Input::GetKey(KeyCode::D)};
}

void MoveUp(engine::Node& node) {
  Step(node, engine::Vec3(0, 1, 0));
}
void MoveDown(engine::Node& node) {
  Step(node, engine::Vec3(0, -1, 0));
}
void MoveLeft(engine::Node& node) {
  Step(node, engine::Vec3(-1, 0, 0));
}
void MoveRight(engine::Node& node) {
  Step(node, engine::Vec3(1, 0, 0));
}

void Move(engine::Node& node, const MoveFlags& flags) {
  if (flags.up) MoveUp(node);
  if (flags.down) MoveDown(node);
  if (flags.left) MoveLeft(node);
  if (flags.right) MoveRight(node);
}

}  // namespace samples
