/*
 * Puts the engine in a desktop or offscreen window and drives it frame by frame until a frame
 * limit or a quit request ends the run. RunWindowed gets its window and renderer from
 * OpenGameWindow, lends the engine plain pointers to them, and relies on a guard object to take
 * those back before the owners are destroyed. Each pass steps the engine, saves the picture if it
 * is the last one, swaps and then sleeps, in that order. The display queries stand apart from
 * this: one probes with stderr muted, the other words the failure from the environment.
 */
#include "app/windowed.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "app/game_setup.h"
#include "engine/input/sdl_input.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"
#include "engine/render/png.h"
#include "engine/render/render_module.h"

namespace app {

namespace {

// The display named in the environment, as a person would write it: "DISPLAY=:1".
std::string NamedDisplay() {
  // Wayland wins when both are set: WAYLAND_DISPLAY=wayland-0 beside DISPLAY=:1 gives
  // "WAYLAND_DISPLAY=wayland-0". A variable that is set but empty counts as unset.
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    if (const char* value = std::getenv(variable); value && *value) {
      return std::string(variable) + "=" + value;
    }
  }
  return {};
}

// Runs `probe` with the process's stderr sent to /dev/null: the window system's libraries print
// their own complaints about a display that cannot be opened, and the game says it better.
bool Quietly(bool (*probe)()) {
  // Text buffered before the switch belongs to the real stderr, so it goes out first.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  // If any step fails, descriptor 2 still points where it did, so the probe runs anyway and only
  // its messages stay visible.
  if (saved < 0 || devNull < 0 || ::dup2(devNull, STDERR_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    if (devNull >= 0) ::close(devNull);
    return probe();
  }
  ::close(devNull);
  const bool result = probe();
  // Anything the probe left in the buffer has to drain while descriptor 2 is still /dev/null, or
  // it would surface after the restore.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  return result;
}

}  // namespace

bool DisplayAvailable() {
  // The first call fixes the answer for the life of the process; a display that appears later is
  // not noticed.
  static const bool available = Quietly(&engine::GlWindow::DisplayAvailable);
  return available;
}

std::string NoDisplayReason() {
  const std::string named = NamedDisplay();
  if (named.empty()) return "No display found";
  return "The display " + named + " cannot be opened";
}

namespace {

// Detaches the window pieces from the engine however the run ends, before they are destroyed.
struct Attachment {
  engine::Engine& engine;
  engine::RenderModule& render;
  ~Attachment() {
    render.SetBackend(nullptr);
    engine.SetInputSource(nullptr);
  }
};

}  // namespace

bool OpenGameWindow(engine::Engine& engine, const engine::WindowOptions& options, GameWindow& out) {
  try {
    out.window = std::make_unique<engine::GlWindow>(options);
    out.renderer = std::make_unique<engine::GlRenderer>(AssetsFolder(), out.window->gles());
  } catch (const std::exception& e) {
    // The renderer is let go before the window it draws in. Both pointers end up null even when
    // the window opened and only the renderer threw.
    out.renderer.reset();
    out.window.reset();
    std::cerr << "freezecatch: " << e.what() << "\n";
    return false;
  }
  engine.SetScreenSize(out.window->pixelWidth(), out.window->pixelHeight());
  return true;
}

int RunWindowed(engine::Engine& engine, const WindowRun& run,
                const std::function<void()>& perFrame) {
  using Clock = std::chrono::steady_clock;
  engine::WindowOptions options;
  options.offscreen = run.offscreen;
  GameWindow opened;
  if (!OpenGameWindow(engine, options, opened)) return 1;
  engine::GlWindow* window = opened.window.get();
  engine::GlRenderer* renderer = opened.renderer.get();
  engine::SdlInputSource input(engine, window->sdlWindow());
  // The engine only borrows this pointer, so a source returned by the hook must live until the
  // attachment clears it.
  engine.SetInputSource(run.input ? run.input(input) : &input);
  auto& render = engine.Module<engine::RenderModule>();
  render.SetBackend(renderer);
  // Locals are destroyed in reverse order, so declaring this after `opened` and `input` makes the
  // engine drop its pointers while they are still valid, also when a Step throws.
  Attachment attachment{engine, render};
  render.ResetStats();

  int code = 0;
  const auto start = Clock::now();
  auto deadline = start;
  std::uint64_t frame = 0;
  // The renderer's GL work: totals since the last line and the busiest frame.
  engine::GlRenderer::FrameCounters sum, most;
  std::uint64_t counted = 0;
  auto lastLine = start;
  // Prints averages over the frames since the last line, then starts new totals: 120 draw calls in
  // 60 frames print as 2. Shadow map reuses are printed as a plain total. The zero check avoids a
  // division by zero and an empty closing line when the last frame has just been reported.
  const auto printStats = [&](const char* what) {
    if (counted == 0) return;
    const auto per = [&](std::uint64_t v) { return static_cast<double>(v) / counted; };
    std::cout << "stats (" << what << ", " << counted << " frames): a frame " << per(sum.drawCalls)
              << " draw calls (most " << most.drawCalls << "), " << per(sum.stateChanges)
              << " state changes, " << per(sum.uploadedBytes) << " bytes uploaded, "
              << per(sum.culled) << " meshes culled, " << per(sum.shadowCasters)
              << " meshes drawn into the shadow map, shadow map kept in " << sum.shadowReuses
              << " frames\n";
    sum = {};
    most = {};
    counted = 0;
  };
  while (run.frames == 0 || frame < run.frames) {
    // Taken from the engine before each Step, so a changed screen size reaches the renderer before
    // the next frame is drawn.
    renderer->SetViewport(engine.screenWidth(), engine.screenHeight());
    if (perFrame) perFrame();
    engine.Step();
    ++frame;
    if (run.stats) {
      const auto& f = renderer->lastFrame();
      sum.drawCalls += f.drawCalls;
      sum.stateChanges += f.stateChanges;
      sum.uploadedBytes += f.uploadedBytes;
      sum.culled += f.culled;
      sum.shadowReuses += f.shadowReuses;
      sum.shadowCasters += f.shadowCasters;
      most.drawCalls = std::max(most.drawCalls, f.drawCalls);
      ++counted;
      if (Clock::now() - lastLine >= std::chrono::seconds(1)) {
        printStats("last second");
        lastLine = Clock::now();
      }
    }
    // Decided after Step, because the step itself may raise the quit request; a run that is closed
    // early still gets its screenshot.
    const bool last = (run.frames != 0 && frame == run.frames) || engine.quitRequested();
    if (last && !run.screenshot.empty()) {
      // The back buffer still holds this frame until the swap.
      std::string error;
      if (!engine::WritePng(run.screenshot, window->ReadPixels(), &error)) {
        std::cerr << "freezecatch: " << error << "\n";
        code = 1;
      }
    }
    window->Swap();
    if (engine.quitRequested()) break;
    if (!run.offscreen) {
      // Pace to the game's frame rate; without one, vsync paces, or 60 fps when it is off.
      const int target = engine.time().targetFrameRate;
      const int fps = target > 0 ? target : (window->vsync() ? 0 : 60);
      if (fps > 0) {
        // The deadline grows from the previous deadline, not from now, so small oversleeps do not
        // add up. At 60 fps it moves 16.67 ms, and a frame that took 10 ms sleeps for the
        // remaining 6.67.
        deadline +=
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        const auto now = Clock::now();
        if (deadline < now) deadline = now;  // fell behind: do not race to catch up
        std::this_thread::sleep_until(deadline);
      }
    }
  }
  printStats("to the end");
  // Sleeping is part of this time, so a paced run reports its pace, while the renderer's CPU time
  // is averaged separately.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto& stats = render.stats();
  if (run.offscreen || !run.screenshot.empty()) {
    std::cout << "rendered " << frame << " frames at " << engine.screenWidth() << "x"
              << engine.screenHeight() << ": "
              << (seconds > 0 ? static_cast<double>(frame) / seconds : 0.0) << " fps, renderer CPU "
              << (stats.frames ? stats.cpuSeconds * 1000.0 / static_cast<double>(stats.frames)
                               : 0.0)
              << " ms a frame\n";
  }
  if (code == 0 && !run.screenshot.empty())
    std::cout << "screenshot written to " << run.screenshot << "\n";
  return code;
}

}  // namespace app
