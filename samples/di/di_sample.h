#pragma once

#include <optional>

#include "engine/core/component.h"
#include "engine/physics/rigid_body.h"
#include "framework/di/injected_mono.h"

namespace Template::Samples::DI {

// The four directions the keys ask for this frame.
struct InputData {
  bool IsUp = false;
  bool IsDown = false;
  bool IsRight = false;
  bool IsLeft = false;
};

// A plain component on the system object: the container offers it to `In<InputSystem>` fields
// because it sits there, not because it is injectable itself.
class InputSystem final : public engine::Behaviour {
 public:
  // Empty until the component's first frame.
  const std::optional<Template::Samples::DI::InputData>& InputData() const { return _inputData; }

 protected:
  void Start() override;
  void Update() override;

 private:
  std::optional<Template::Samples::DI::InputData> _inputData;
};

// Reads the input system it was given and moves its own node.
class PlayerController final : public Template::Scripts::DI::InjectedMono {
 public:
  PlayerController() { _inputSystem.SetLabel("_inputSystem"); }

 protected:
  void Update() override;

 private:
  Template::Scripts::DI::In<InputSystem> _inputSystem{this};
};

// The scene's one player: other components reach it through their `In<PlayerSingle>` fields.
class PlayerSingle final : public Template::Scripts::DI::SingleMono {
 public:
  void MoveRight();
  void MoveLeft();
  void MoveUp();
  void MoveDown();
};

// Turns the input into calls on the scene's single player.
class PlayerMoveController final : public Template::Scripts::DI::InjectedMono {
 public:
  PlayerMoveController() {
    _inputSystem.SetLabel("_inputSystem");
    _player.SetLabel("_player");
  }

 protected:
  void Update() override;

 private:
  Template::Scripts::DI::In<InputSystem> _inputSystem{this};
  Template::Scripts::DI::In<PlayerSingle> _player{this};
};

// Shows a `Get` field: the rigid body of its own object, found at wake.
class GetRigidbody final : public Template::Scripts::DI::InjectedMono {
 public:
  GetRigidbody() { _rigidbody.SetLabel("_rigidbody"); }

 protected:
  void Start() override;

 private:
  Template::Scripts::DI::Get<engine::RigidBody> _rigidbody{this};
};

}  // namespace Template::Samples::DI
