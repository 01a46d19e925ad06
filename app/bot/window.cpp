/*
 * Runs the bot against a visible window, using the bot's watch callback as the frame loop's tail.
 * After each frame the callback swaps the window, polls for a close request and sleeps until the
 * next deadline. The renderer is attached before RunBot and detached after it, because the engine
 * outlives the window.
 */
#include "app/bot/window.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>

#include "app/game_setup.h"
#include "app/windowed.h"
#include "engine/core/input_state.h"
#include "engine/input/sdl_input.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"
#include "engine/render/render_module.h"

namespace app {

int RunBotInWindow(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
                   std::ostream& out) {
  using Clock = std::chrono::steady_clock;
  GameWindow opened;
  if (!OpenGameWindow(engine, engine::WindowOptions{}, opened)) return 1;
  engine::GlWindow* window = opened.window.get();
  engine::GlRenderer* renderer = opened.renderer.get();
  auto& render = engine.Module<engine::RenderModule>();
  render.SetBackend(renderer);
  // The window's own events are read only for its close button: the bot's finger is the input.
  engine::SdlInputSource events(engine, window->sdlWindow());
  engine::InputState ignored;
  auto deadline = Clock::now();
  BotOptions bot = options;
  bot.watch = [&](std::string_view moment) {
    if (options.watch) options.watch(moment);
    // Named moments only pass through to the caller's watcher; pacing them too would make a frame
    // wait twice.
    if (!moment.empty()) return;
    window->Swap();
    events.Poll(ignored, engine.time().frameCount);
    if (events.closeRequested()) engine.RequestQuit();
    renderer->SetViewport(engine.screenWidth(), engine.screenHeight());
    const int target = engine.time().targetFrameRate;
    const int fps = target > 0 ? target : 60;
    // Adding to the old deadline rather than to the current time keeps sleep errors from piling
    // up. At 60 frames a second each step is about 16.7 ms.
    deadline +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    const auto now = Clock::now();
    if (deadline < now) deadline = now;  // fell behind: do not race to catch up
    std::this_thread::sleep_until(deadline);
  };
  renderer->SetViewport(engine.screenWidth(), engine.screenHeight());
  const int code = RunBot(engine, input, bot, out);
  // `opened` takes the renderer with it on return, so the engine must let go of it first.
  render.SetBackend(nullptr);
  engine.SetInputSource(nullptr);
  return code;
}

}  // namespace app
