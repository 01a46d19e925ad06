#pragma once

#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/input_state.h"

struct SDL_Window;

namespace engine {

// Reads the window's events each frame: the left mouse button or the first finger down is the
// primary pointer (pixels, origin bottom-left, high-DPI scaled), keys map onto KeyCode, a resize
// updates the engine's screen size and closing the window asks the engine to quit.
class SdlInputSource final : public IInputSource {
 public:
  SdlInputSource(Engine& engine, SDL_Window* window);

  void Poll(InputState& state, std::uint64_t frame) override;
  bool closeRequested() const { return closeRequested_; }

 private:
  Vec2 FromWindowPoint(float x, float y) const;
  Vec2 FromTouch(float x, float y) const;

  Engine& engine_;
  SDL_Window* window_;
  bool closeRequested_ = false;
  bool touchActive_ = false;
  std::int64_t touchFinger_ = 0;
};

// The game's key for an SDL scancode (KeyCode::None when the game has no use for it).
KeyCode KeyFromScancode(int scancode);

}  // namespace engine
