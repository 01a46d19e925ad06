#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/input_state.h"

namespace engine {

// Reads this frame's input, as components see it.
class Input {
 public:
  // Button 0 is the primary pointer (left mouse button or the first touch).
  static bool GetMouseButtonDown(int button) { return button == 0 && State().pointerDown; }
  static bool GetMouseButton(int button) { return button == 0 && State().pointerHeld; }
  static bool GetMouseButtonUp(int button) { return button == 0 && State().pointerUp; }
  // Pixels, origin at the bottom-left of the screen.
  static Vec2 mousePosition() { return State().pointerPosition; }
  static bool GetKey(KeyCode key) { return State().keysHeld.test(Index(key)); }
  static bool GetKeyDown(KeyCode key) { return State().keysDown.test(Index(key)); }
  static bool GetKeyUp(KeyCode key) { return State().keysUp.test(Index(key)); }
  // Any key or the pointer held.
  static bool anyKey() { return State().keysHeld.any() || State().pointerHeld; }
  static bool anyKeyDown() { return State().keysDown.any() || State().pointerDown; }

 private:
  static const InputState& State() { return Engine::Current().input(); }
  static std::size_t Index(KeyCode key) { return static_cast<std::size_t>(key); }
};

// One input event of a script.
struct InputEvent {
  enum class Kind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };
  Kind kind;
  Vec2 position{0.0f};
  KeyCode key = KeyCode::None;
};

// Input played from a script: events queued for a frame (or for the next polled frame), so tests
// and the bot act exactly as a person's fingers would.
class ScriptedInput final : public IInputSource {
 public:
  // Events for a given frame number; frame 0 means "the next frame polled".
  void Queue(InputEvent event, std::uint64_t frame = 0);
  void PointerDown(Vec2 at, std::uint64_t frame = 0) {
    Queue({InputEvent::Kind::PointerDown, at}, frame);
  }
  void PointerMove(Vec2 at, std::uint64_t frame = 0) {
    Queue({InputEvent::Kind::PointerMove, at}, frame);
  }
  void PointerUp(Vec2 at, std::uint64_t frame = 0) {
    Queue({InputEvent::Kind::PointerUp, at}, frame);
  }
  // A press in one frame and the release in the next, as a quick finger does.
  void Tap(Vec2 at);
  void KeyDown(KeyCode key, std::uint64_t frame = 0) {
    Queue({InputEvent::Kind::KeyDown, {}, key}, frame);
  }
  void KeyUp(KeyCode key, std::uint64_t frame = 0) {
    Queue({InputEvent::Kind::KeyUp, {}, key}, frame);
  }
  bool idle() const { return pending_.empty(); }

  void Poll(InputState& state, std::uint64_t frame) override;

 private:
  struct Pending {
    std::uint64_t frame;
    InputEvent event;
  };
  std::deque<Pending> pending_;
  std::uint64_t lastPolled_ = 0;
};

void ApplyInputEvent(InputState& state, const InputEvent& event);

}  // namespace engine
