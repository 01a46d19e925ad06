/*
 * Opens an SDL window with a current OpenGL context, trying 3.3 core first and GLES 3.0 second.
 * The constructor's order matters: hints, video start, framebuffer attributes, window, context,
 * since each step reads what earlier ones set. A failure part way undoes the earlier steps by hand
 * before throwing, because the destructor does not run for a half-built object. Sizes are asked of
 * SDL on each call, so they follow a resize.
 */
#include "engine/render/gl_window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

// SDL keeps these attributes globally and reads them when a context is made, so a second attempt
// has to set all three again.
bool TryContext(SDL_Window* window, bool gles, SDL_GLContext& out) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  out = SDL_GL_CreateContext(window);
  return out != nullptr;
}

}  // namespace

bool GlWindow::DisplayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // If video was already running, the init above only raised SDL's count, and this names the
  // driver in use: an offscreen one gives false.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool real =
      driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

GlWindow::GlWindow(const WindowOptions& options) {
  // SDL picks its video driver during init, so this hint has to come first.
  if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // Touches are read as touches; without this SDL also reports each as a mouse press.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             options.width, options.height,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    // Copied before the cleanup, whose SDL calls may replace the error text.
    const std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("cannot open a window: " + why);
  }
  SDL_GLContext context = nullptr;
  if (TryContext(window_, false, context)) {
    gles_ = false;
  } else if (TryContext(window_, true, context)) {
    gles_ = true;
  } else {
    const std::string why = SDL_GetError();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    throw std::runtime_error("no OpenGL 3.3 or GLES 3.0 context: " + why);
  }
  context_ = context;
  SDL_GL_MakeCurrent(window_, context);
  // True only if vsync was asked for, the window is on screen and the driver accepted the
  // interval.
  vsync_ = options.vsync && !options.offscreen && SDL_GL_SetSwapInterval(1) == 0;
  if (!vsync_) SDL_GL_SetSwapInterval(0);
}

GlWindow::~GlWindow() {
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int GlWindow::pixelWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int GlWindow::pixelHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

float GlWindow::pixelRatioX() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  // A 540-point window over 1080 pixels gives 2.0; a zero width gives 1.0 rather than a division
  // by zero.
  return w > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(w) : 1.0f;
}

float GlWindow::pixelRatioY() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h > 0 ? static_cast<float>(pixelHeight()) / static_cast<float>(h) : 1.0f;
}

Image8 GlWindow::ReadPixels() const {
  Image8 image;
  image.width = pixelWidth();
  image.height = pixelHeight();
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(image.height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL_BACK belongs to the default framebuffer, so that one must be bound for reading.
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  // GL's first row is the bottom one; image files start at the top.
  image.rgba.resize(bottomUp.size());
  // With 3 rows, y = 0 takes source row 2 and y = 2 takes row 0.
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * row,
                bottomUp.data() + static_cast<std::size_t>(image.height - 1 - y) * row, row);
  }
  return image;
}

void GlWindow::Swap() {
  SDL_GL_SwapWindow(window_);
}

}  // namespace engine
