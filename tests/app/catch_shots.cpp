// Lets the bot play the first level in an offscreen window and writes what a player sees at its
// moments as PNG files, the README's pictures: the bot's own (start, freeze, green, result) and
// the throw, the catch and the ragdoll. catch_shots OUT_DIR [SEED]; run by hand, not by CTest: it
// needs SDL's offscreen driver and a GL stack.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/bot.h"
#include "engine/anim/animator.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/app_events.h"
#include "engine/platform/attribution.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/haptics.h"
#include "engine/platform/preferences.h"
#include "engine/platform/url_opener.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/gl_window.h"
#include "engine/render/png.h"
#include "engine/render/render_module.h"
#include "gameplay/register.h"
#include "samples/register.h"

namespace {

// The ball is in a hand once it hangs under a hand's grip.
bool BallInHand() {
  for (engine::Node* root : engine::Engine::Current().activeScene()->roots()) {
    if (engine::Node* grip = root->Find("Hips/UpperArm.R/ForeArm.R/Hand.R/Grip")) {
      if (grip->Find("Ball")) return true;
    }
    if (engine::Node* grip = root->Find("Hips/UpperArm.L/ForeArm.L/Hand.L/Grip")) {
      if (grip->Find("Ball")) return true;
    }
  }
  return false;
}

// The ball has left the thrower's hand: the throw detaches it to the scene's root.
bool BallThrown() {
  for (engine::Node* root : engine::Engine::Current().activeScene()->roots()) {
    if (root->sceneObject().name() == "Ball") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: catch_shots OUT_DIR [SEED]\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);

  samples::RegisterSampleTypes();
  Project::Scripts::RegisterGameplayTypes();
  const std::filesystem::path data = out / "data";
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  engine::Preferences::Use(std::make_shared<engine::FilePreferences>(data / "prefs.json"));
  engine::SetDataFolder(data);
  engine::AppEvents::Use(nullptr);
  engine::Attribution::Use(nullptr);
  engine::Haptics::Use(nullptr);
  engine::Browser::Use(nullptr);

  const char* env = std::getenv("FREEZECATCH_ASSETS");
  const std::string assets = env && *env ? env : FC_ASSETS_DIR;
  engine::EngineOptions options;
  options.fixedStep = true;
  options.seeded = true;
  options.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 7;
  options.buildList =
      engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
  engine::Engine engine(options, std::make_shared<engine::SceneLoader>(assets));

  engine::WindowOptions windowOptions;
  windowOptions.offscreen = true;
  engine::GlWindow window(windowOptions);
  engine::GlRenderer renderer(assets, window.gles());
  engine.SetScreenSize(window.pixelWidth(), window.pixelHeight());
  renderer.SetViewport(engine.screenWidth(), engine.screenHeight());
  auto& render = engine.Module<engine::RenderModule>();
  render.SetBackend(&renderer);

  int code = 0;
  auto shot = [&](const std::string& name, const engine::Image8& image) {
    std::string error;
    const auto file = out / (name + ".png");
    if (!engine::WritePng(file.string(), image, &error)) {
      std::cerr << "catch_shots: " << error << "\n";
      code = 1;
    } else {
      std::cout << "wrote " << file.string() << "\n";
    }
  };
  // The last frames before the ball reaches a hand: by the frame it is in the hand the level is
  // decided and the character already falls, so the picture of the catch is the frame before.
  std::deque<engine::Image8> recent;
  bool afterDrag = false;
  int sinceThrow = -1;
  int sinceCatch = -1;
  app::BotOptions bot;
  bot.levels = 1;
  bot.watch = [&](std::string_view moment) {
    if (!moment.empty()) {
      shot(std::string(moment), window.ReadPixels());
      afterDrag = afterDrag || moment == "green";
      return;
    }
    if (sinceThrow < 0 && BallThrown()) sinceThrow = 0;
    if (sinceThrow >= 0 && ++sinceThrow == 6) shot("throw", window.ReadPixels());
    if (!afterDrag) return;
    if (sinceCatch < 0) {
      if (!BallInHand()) {
        recent.push_back(window.ReadPixels());
        if (recent.size() > 2) recent.pop_front();
        return;
      }
      if (!recent.empty()) shot("catch", recent.back());
      sinceCatch = 0;
    }
    if (++sinceCatch == 60) shot("ragdoll", window.ReadPixels());
  };
  engine::ScriptedInput input;
  engine.LoadFirstScene(0);
  const int played = app::RunBot(engine, input, bot, std::cout);
  render.SetBackend(nullptr);
  engine::Preferences::Use(std::make_shared<engine::MemoryPreferences>());
  engine::SetDataFolder({});
  return played != 0 ? played : code;
}
