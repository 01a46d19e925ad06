#pragma once

#include <bitset>
#include <cstdint>

#include "engine/core/math.h"

namespace engine {

// Keys the game reads; the window source maps its scancodes onto these.
enum class KeyCode : std::uint8_t {
  None = 0,
  Space,
  Return,
  Escape,
  W,
  A,
  S,
  D,
  Q,
  E,
  R,
  Up,
  Down,
  Left,
  Right,
  Count
};

// The input of one frame. Pointer positions are pixels with the origin at the bottom-left.
struct InputState {
  bool pointerDown = false;  // the primary pointer was pressed during this frame
  bool pointerHeld = false;
  bool pointerUp = false;  // released during this frame
  Vec2 pointerPosition{0.0f};
  std::bitset<static_cast<std::size_t>(KeyCode::Count)> keysHeld, keysDown, keysUp;

  void BeginFrame() {
    pointerDown = pointerUp = false;
    keysDown.reset();
    keysUp.reset();
  }
  void PressPointer(Vec2 at) {
    pointerPosition = at;
    pointerDown = true;
    pointerHeld = true;
  }
  void MovePointer(Vec2 at) { pointerPosition = at; }
  void ReleasePointer(Vec2 at) {
    pointerPosition = at;
    pointerUp = true;
    pointerHeld = false;
  }
  void PressKey(KeyCode key) {
    keysHeld.set(static_cast<std::size_t>(key));
    keysDown.set(static_cast<std::size_t>(key));
  }
  void ReleaseKey(KeyCode key) {
    keysHeld.reset(static_cast<std::size_t>(key));
    keysUp.set(static_cast<std::size_t>(key));
  }
};

// Feeds one frame of input into the state; the engine clears the per-frame flags first.
class IInputSource {
 public:
  virtual ~IInputSource() = default;
  virtual void Poll(InputState& state, std::uint64_t frame) = 0;
};

}  // namespace engine
