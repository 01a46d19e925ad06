/*
 * Feeds queued input events into the engine's input state. The queue stays sorted by frame, so
 * Poll only takes events from the front until it meets one for a later frame.
 */
#include "engine/input/input.h"

#include <algorithm>

namespace engine {

void ApplyInputEvent(InputState& state, const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::PointerDown:
      state.PressPointer(e.position);
      break;
    case InputEvent::Kind::PointerMove:
      state.MovePointer(e.position);
      break;
    case InputEvent::Kind::PointerUp:
      state.ReleasePointer(e.position);
      break;
    case InputEvent::Kind::KeyDown:
      state.PressKey(e.key);
      break;
    case InputEvent::Kind::KeyUp:
      state.ReleaseKey(e.key);
      break;
  }
}

void ScriptedInput::Queue(InputEvent event, std::uint64_t frame) {
  // After frame 10 was polled, a frame of 0 becomes 11.
  Pending p{frame == 0 ? lastPolled_ + 1 : frame, event};
  // Stable by frame: events of one frame keep the order they were queued in.
  auto it = std::upper_bound(pending_.begin(), pending_.end(), p.frame,
                             [](std::uint64_t f, const Pending& q) { return f < q.frame; });
  pending_.insert(it, p);
}

void ScriptedInput::Tap(Vec2 at) {
  // Press and release get separate frames, so a frame is polled with the pointer still held.
  const std::uint64_t next = lastPolled_ + 1;
  Queue({InputEvent::Kind::PointerDown, at}, next);
  Queue({InputEvent::Kind::PointerUp, at}, next + 1);
}

void ScriptedInput::Poll(InputState& state, std::uint64_t frame) {
  lastPolled_ = frame;
  // Events for a frame already passed are applied late, at the next poll, and do not block the
  // queue.
  while (!pending_.empty() && pending_.front().frame <= frame) {
    ApplyInputEvent(state, pending_.front().event);
    pending_.pop_front();
  }
}

}  // namespace engine
