#include "app/windowed.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "app/game_setup.h"
#include "engine/input/sdl_input.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"
#include "engine/render/png.h"
#include "engine/render/render_module.h"

namespace app {

bool DisplayAvailable() {
  return engine::GlWindow::DisplayAvailable();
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

int RunWindowed(engine::Engine& engine, const WindowRun& run,
                const std::function<void()>& perFrame) {
  using Clock = std::chrono::steady_clock;
  std::unique_ptr<engine::GlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  try {
    engine::WindowOptions options;
    options.offscreen = run.offscreen;
    window = std::make_unique<engine::GlWindow>(options);
    renderer = std::make_unique<engine::GlRenderer>(AssetsFolder(), window->gles());
  } catch (const std::exception& e) {
    renderer.reset();
    window.reset();
    std::cerr << "freezecatch: " << e.what() << "\n";
    return 1;
  }
  engine.SetScreenSize(window->pixelWidth(), window->pixelHeight());
  engine::SdlInputSource input(engine, window->sdlWindow());
  engine.SetInputSource(&input);
  auto& render = engine.Module<engine::RenderModule>();
  render.SetBackend(renderer.get());
  Attachment attachment{engine, render};
  render.ResetStats();

  int code = 0;
  const auto start = Clock::now();
  auto deadline = start;
  std::uint64_t frame = 0;
  while (run.frames == 0 || frame < run.frames) {
    renderer->SetViewport(engine.screenWidth(), engine.screenHeight());
    if (perFrame) perFrame();
    engine.Step();
    ++frame;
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
        deadline +=
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        const auto now = Clock::now();
        if (deadline < now) deadline = now;  // fell behind: do not race to catch up
        std::this_thread::sleep_until(deadline);
      }
    }
  }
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
