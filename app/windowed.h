#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"

namespace app {

struct WindowRun {
  std::uint64_t frames = 0;  // 0 = until the window is closed
  std::string screenshot;    // PNG written after the last frame when set
  bool offscreen = false;    // SDL offscreen driver (no display)
  bool stats = false;        // print the renderer's GL work a frame, each second and at the end
  // The input source the engine polls, given the window's own (a recording wraps it).
  std::function<engine::IInputSource*(engine::IInputSource&)> input;
};

// An X11 or Wayland display can be opened. Asked once; the window system's own messages about a
// display that cannot be opened are kept off stderr.
bool DisplayAvailable();
// Why there is no window, in one line naming the display: "The display DISPLAY=:7 cannot be
// opened", or "No display found" when none is named.
std::string NoDisplayReason();

// The game's window and its GL renderer.
struct GameWindow {
  std::unique_ptr<engine::GlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
};
// Opens both and sizes the engine's screen to the window; on failure says why on stderr and
// returns false, with nothing left open.
bool OpenGameWindow(engine::Engine& engine, const engine::WindowOptions& options, GameWindow& out);

// Opens the window and GL renderer, attaches them to the engine (render module, SDL input
// source, screen size), runs frames paced to Application::targetFrameRate (unpaced when
// offscreen) and returns a process exit code. `perFrame` (may be empty) runs before each Step.
int RunWindowed(engine::Engine& engine, const WindowRun& run,
                const std::function<void()>& perFrame);

}  // namespace app
