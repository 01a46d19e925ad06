#include "app/game_setup.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/preferences.h"

#include "engine/anim/animator.h"
#include "engine/ik/biped_ik.h"
#include "engine/physics/colliders.h"
#include "engine/render/render_types.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_types.h"
#include "framework/register.h"
#include "services/register.h"

#if __has_include("app/windowed.h")
#include "app/windowed.h"
#define FC_HAS_WINDOW 1
#endif
#if __has_include("app/bot.h")
#include "app/bot.h"
#define FC_HAS_BOT 1
#endif

namespace app {

void RegisterAllTypes() {
  engine::RegisterPhysicsTypes();
  engine::RegisterTweenTypes();
  engine::RegisterAnimTypes();
  engine::RegisterIkTypes();
  engine::RegisterRenderTypes();
  engine::RegisterUiTypes();
  framework::RegisterFrameworkTypes();
  services::RegisterServiceTypes();
}

std::string AssetsFolder() {
  if (const char* env = std::getenv("FREEZECATCH_ASSETS"); env && *env) return env;
  return FC_ASSETS_DIR;
}

namespace {

bool WantsWindow(const PlayOptions& o) {
#ifdef FC_HAS_WINDOW
  if (o.screenshot) return true;
  if (o.headless || o.bot) return false;
  return DisplayAvailable();
#else
  (void)o;
  return false;
#endif
}

}  // namespace

int Play(const PlayOptions& o, std::ostream& out) {
  RegisterAllTypes();
  const auto dataFolder = engine::ResolveDataFolder(
      o.dataDir ? std::optional<std::filesystem::path>(*o.dataDir) : std::nullopt);
  engine::PlayerPrefs::Use(std::make_shared<engine::FilePreferences>(dataFolder / "prefs.json"));

  const std::string assets = AssetsFolder();
  auto loader = std::make_shared<engine::SceneLoader>(assets);
  engine::EngineOptions options;
  options.fixedStep = o.fixedStep;
  if (o.seed) {
    options.seeded = true;
    options.seed = *o.seed;
  }
  if (o.scene) {
    options.buildList = {*o.scene};
  } else {
    options.buildList =
        engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
  }

  engine::Engine engine(options, loader);
  engine::ScriptedInput scripted;
  engine.LoadFirstScene(0);

  if (WantsWindow(o)) {
#ifdef FC_HAS_WINDOW
    WindowRun run;
    run.frames = o.frames.value_or(0);
    run.screenshot = o.screenshot.value_or("");
    run.offscreen = !DisplayAvailable();
    if (o.screenshot && run.frames == 0) run.frames = 60;
    return RunWindowed(engine, run, {});
#endif
  }

  if (!o.headless && !o.bot) {
    out << "No display found: running headless" << (o.frames ? "." : ", the bot plays.") << "\n";
  }
  engine.SetInputSource(&scripted);
#ifdef FC_HAS_BOT
  if (o.bot || !o.frames) {
    BotOptions bot;
    bot.levels = o.levels;
    bot.loseEvery = o.loseEvery;
    return RunBot(engine, scripted, bot, out);
  }
#endif
  const std::uint64_t frames = o.frames.value_or(600);
  engine.Run(frames);
  const engine::Scene* scene = engine.activeScene();
  out << "ran " << engine.time().frameCount << " frames headless; active scene '"
      << (scene ? scene->name() : std::string("none")) << "' (build index "
      << (scene ? scene->buildIndex() : -1) << ")\n";
  return 0;
}

int Validate(const std::vector<std::string>& files, std::ostream& out) {
  RegisterAllTypes();
  engine::SceneLoader loader(AssetsFolder());
  std::size_t errorCount = 0;
  std::size_t warningCount = 0;
  for (const std::string& file : files) {
    const auto report = loader.Validate(file);
    for (const auto& e : report.errors) out << "error: " << e << "\n";
    for (const auto& w : report.warnings) out << "warning: " << w << "\n";
    errorCount += report.errors.size();
    warningCount += report.warnings.size();
    if (report.errors.empty()) out << "ok: " << file << "\n";
  }
  out << files.size() << " file(s): " << errorCount << " error(s), " << warningCount
      << " warning(s)\n";
  return errorCount == 0 ? 0 : 1;
}

}  // namespace app
