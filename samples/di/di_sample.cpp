/*
 * InputSystem polls the held keys into one record per frame, and two controllers read it through
 * ReadInput. PlayerController moves its own node, while PlayerMoveController calls the injected
 * PlayerSingle, which moves its own. The record exists only from InputSystem's Start onwards, so
 * both controllers skip their frame until then.
 */
#include "samples/di/di_sample.h"

#include "engine/core/log.h"
#include "samples/moves.h"

namespace Template::Samples::DI {

void InputSystem::Start() {
  _inputData.emplace();
}

void InputSystem::Update() {
  if (!_inputData) return;
  const samples::MoveFlags keys = samples::HeldMoveKeys();
  _inputData->IsUp = keys.up;
  _inputData->IsDown = keys.down;
  _inputData->IsRight = keys.right;
  _inputData->IsLeft = keys.left;
}

namespace {
// Nothing to read before the input system's first frame, or when the scene offers none (the
// validator warns about that field).
const InputData* ReadInput(const InputSystem* system) {
  if (!system || !system->InputData()) return nullptr;
  return &*system->InputData();
}
}  // namespace

void PlayerController::Update() {
  const InputData* input = ReadInput(_inputSystem);
  if (!input) return;
  samples::Move(node(), {input->IsUp, input->IsDown, input->IsLeft, input->IsRight});
}

void PlayerSingle::MoveRight() {
  samples::MoveRight(node());
}
void PlayerSingle::MoveLeft() {
  samples::MoveLeft(node());
}
void PlayerSingle::MoveUp() {
  samples::MoveUp(node());
}
void PlayerSingle::MoveDown() {
  samples::MoveDown(node());
}

void PlayerMoveController::Update() {
  const InputData* input = ReadInput(_inputSystem);
  // Turns the injected field into a plain pointer, so one null check covers the four calls below.
  PlayerSingle* player = _player;
  if (!input || !player) return;
  // The four tests are independent: two neighbouring directions give a diagonal, and opposite ones
  // undo each other.
  if (input->IsUp) player->MoveUp();
  if (input->IsDown) player->MoveDown();
  if (input->IsLeft) player->MoveLeft();
  if (input->IsRight) player->MoveRight();
}

void GetRigidbody::Start() {
  if (engine::RigidBody* body = _rigidbody) {
    engine::Log::Info(body->sceneObject().name());
  } else {
    engine::Log::Warning("GetRigidbody: '" + sceneObject().Path() + "' has no RigidBody");
  }
}

}  // namespace Template::Samples::DI
