#pragma once

#include <string>

#include "engine/render/png.h"

struct SDL_Window;

namespace engine {

struct WindowOptions {
  int width = 540;  // window points; portrait like a phone
  int height = 960;
  std::string title = "Freeze Catch";
  // SDL's offscreen driver (EGL on Mesa): renders with no display at all.
  bool offscreen = false;
  bool vsync = true;
};

// An SDL window with a GL context: OpenGL 3.3 core where the driver offers it, else GLES 3.0.
// One per process at a time. Throws std::runtime_error when neither can be made.
class GlWindow {
 public:
  explicit GlWindow(const WindowOptions& options);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  SDL_Window* sdlWindow() const { return window_; }
  bool gles() const { return gles_; }
  bool vsync() const { return vsync_; }
  // The framebuffer in pixels (larger than the window on high-DPI screens).
  int pixelWidth() const;
  int pixelHeight() const;
  // Window points to pixels.
  float pixelRatioX() const;
  float pixelRatioY() const;

  // The back buffer as it is now (read before Swap), rows top to bottom.
  Image8 ReadPixels() const;
  void Swap();

  // Whether a real display (X11 or Wayland) can be opened.
  static bool DisplayAvailable();

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool gles_ = false;
  bool vsync_ = false;
};

}  // namespace engine
