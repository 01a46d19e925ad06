#include "app/bot/screens.h"

#include "app/bot/eyes.h"

#include <stdlib.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#include "app/game_setup.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"
#include "engine/render/png.h"
#include "engine/render/render_module.h"

namespace app {

std::optional<std::string> ParseBotMoments(const std::string& list,
                                           std::vector<std::string>& moments) {
  moments.clear();
  std::istringstream in(list);
  for (std::string name; std::getline(in, name, ',');) {
    if (std::find(std::begin(kBotMoments), std::end(kBotMoments), name) == std::end(kBotMoments)) {
      std::string known;
      for (std::string_view m : kBotMoments) known += (known.empty() ? "" : ", ") + std::string(m);
      return "'" + name + "' is not a moment of a level (" + known + ")";
    }
    if (std::find(moments.begin(), moments.end(), name) == moments.end()) moments.push_back(name);
  }
  if (moments.empty()) return std::string("no moment named");
  return std::nullopt;
}

int RunBotWithScreens(engine::Engine& engine, engine::ScriptedInput& input,
                      const BotOptions& options, const BotScreens& screens, std::ostream& out) {
  std::error_code ec;
  std::filesystem::create_directories(screens.dir, ec);
  if (ec) {
    std::cerr << "freezecatch: cannot create " << screens.dir.string() << ": " << ec.message()
              << "\n";
    return 1;
  }
  // Pictures of the game's own screen size, whatever display this machine has.
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::unique_ptr<engine::GlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  try {
    engine::WindowOptions windowOptions;
    windowOptions.offscreen = true;
    window = std::make_unique<engine::GlWindow>(windowOptions);
    renderer = std::make_unique<engine::GlRenderer>(AssetsFolder(), window->gles());
  } catch (const std::exception& e) {
    std::cerr << "freezecatch: " << e.what() << "\n";
    return 1;
  }
  engine.SetScreenSize(window->pixelWidth(), window->pixelHeight());
  renderer->SetViewport(engine.screenWidth(), engine.screenHeight());
  auto& render = engine.Module<engine::RenderModule>();
  render.SetBackend(renderer.get());

  const auto wanted = [&](std::string_view m) {
    return std::find(screens.moments.begin(), screens.moments.end(), m) != screens.moments.end();
  };
  // By the frame a ball has met the character the level is decided and the character already
  // falls: the picture of the catch is the frame before, so the last frame is kept while asked.
  // Kept only between CONTINUE and the catch: reading the picture back costs.
  bool keepLast = false;
  engine::Image8 last, beforeLast;
  // Named by the level on screen; a level played again after a loss adds "-try2", "-try3"...
  int level = 0;
  int attempt = 1;
  int code = 0;
  BotOptions bot = options;
  bot.watch = [&](std::string_view moment) {
    if (options.watch) options.watch(moment);
    if (moment.empty()) {
      if (keepLast) {
        beforeLast = std::move(last);
        last = window->ReadPixels();
      }
      return;
    }
    if (moment == "start") {
      const int shown = bot::ShownLevelNumber().value_or(level + 1);
      attempt = shown == level ? attempt + 1 : 1;
      level = shown;
    }
    // From CONTINUE on, until the catch or the result screen of a level lost.
    keepLast = moment == "green" ? wanted("catch") : keepLast && moment == "ragdoll";
    if (!wanted(moment)) return;
    const auto file =
        screens.dir / ("level" + std::to_string(level) +
                       (attempt > 1 ? "-try" + std::to_string(attempt) : std::string()) + "-" +
                       std::string(moment) + ".png");
    std::string error;
    // The bot names a moment after the frame's own call: the frame before is one further back.
    const bool before = moment == "catch" && beforeLast.width > 0;
    if (!engine::WritePng(file.string(), before ? beforeLast : window->ReadPixels(), &error)) {
      std::cerr << "freezecatch: " << error << "\n";
      code = 1;
    }
    if (!keepLast) last = beforeLast = {};
  };
  const int played = RunBot(engine, input, bot, out);
  render.SetBackend(nullptr);
  if (code == 0) out << "Pictures of the moments are in " << screens.dir.string() << "\n";
  return played != 0 ? played : code;
}

}  // namespace app
