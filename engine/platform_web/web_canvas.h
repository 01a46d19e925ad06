#pragma once

#include <string>

#include "engine/render/png.h"

namespace engine {

// The page's canvas with a WebGL 2 context. The page's style sizes the canvas (the whole page in
// portrait); Fit() gives its drawing buffer as many pixels as the screen has under it, so a
// high-DPI phone draws sharp. One per page. Throws std::runtime_error without WebGL 2.
class WebCanvas {
 public:
  explicit WebCanvas(std::string selector = "#canvas");
  ~WebCanvas();
  WebCanvas(const WebCanvas&) = delete;
  WebCanvas& operator=(const WebCanvas&) = delete;

  // Matches the drawing buffer to the canvas's size on screen (after a resize or a turn of the
  // phone). Returns true when the pixel size changed.
  bool Fit();
  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  const std::string& selector() const { return selector_; }

 private:
  std::string selector_;
  int context_ = 0;
  int width_ = 1, height_ = 1;
};

}  // namespace engine
