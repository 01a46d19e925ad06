#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace engine {

class WebCanvas;

// The page's input: the left mouse button or the first finger on the canvas is the primary
// pointer (canvas pixels, origin bottom-left, high-DPI scaled); more fingers are ignored until it
// lifts. Keys the game uses map onto KeyCode. The browser delivers events between frames; they
// wait here until the next Poll.
class WebInputSource final : public IInputSource {
 public:
  WebInputSource(WebCanvas& canvas);
  ~WebInputSource() override;
  WebInputSource(const WebInputSource&) = delete;
  WebInputSource& operator=(const WebInputSource&) = delete;

  void Poll(InputState& state, std::uint64_t frame) override;

  // Page coordinates (CSS pixels from the page's top-left) to the game's canvas pixels.
  Vec2 FromPage(double x, double y) const;
  void Push(InputEvent event) { pending_.push_back(event); }

  bool mouseHeld = false;
  bool touchActive = false;
  int touchId = 0;

 private:
  WebCanvas& canvas_;
  std::vector<InputEvent> pending_;
};

// The game's key for a KeyboardEvent.code ("Space", "KeyW", ...); KeyCode::None otherwise.
KeyCode KeyFromCode(const std::string& code);

}  // namespace engine
