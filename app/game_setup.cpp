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

#include "app/bot.h"
#include "app/windowed.h"
#include "engine/anim/animator.h"
#include "engine/ik/biped_ik.h"
#include "engine/physics/colliders.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/url_opener.h"
#include "engine/render/render_types.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_types.h"
#include "framework/register.h"
#include "gameplay/register.h"
#include "samples/register.h"
#include "services/register.h"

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
  Project::Scripts::RegisterGameplayTypes();
  samples::RegisterSampleTypes();
}

std::string AssetsFolder() {
  if (const char* env = std::getenv("FREEZECATCH_ASSETS"); env && *env) return env;
  return FC_ASSETS_DIR;
}

namespace {

bool WantsWindow(const PlayOptions& o) {
  if (o.screenshot) return true;
  if (o.headless || o.bot) return false;
  return DisplayAvailable();
}

}  // namespace

int Play(const PlayOptions& o, std::ostream& out) {
  RegisterAllTypes();
  const auto dataFolder = engine::ResolveDataFolder(
      o.dataDir ? std::optional<std::filesystem::path>(*o.dataDir) : std::nullopt);
  engine::Preferences::Use(std::make_shared<engine::FilePreferences>(dataFolder / "prefs.json"));
  engine::SetDataFolder(dataFolder);

  const std::string assets = AssetsFolder();
  auto loader = std::make_shared<engine::SceneLoader>(assets);
  engine::EngineOptions options;
  // Without a window there is no wall clock worth following: a headless run would only go as
  // fast as the machine, so it always takes the fixed step and plays the same way everywhere.
  const bool windowed = WantsWindow(o);
  options.fixedStep = o.fixedStep || !windowed;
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

  if (windowed) {
    // A person at a window gets the real browser for the privacy policy.
    if (!o.screenshot) engine::Browser::Use(std::make_shared<engine::SystemBrowserOpener>());
    WindowRun run;
    run.frames = o.frames.value_or(0);
    run.screenshot = o.screenshot.value_or("");
    run.offscreen = !DisplayAvailable();
    if (o.screenshot && run.frames == 0) run.frames = 60;
    return RunWindowed(engine, run, {});
  }

  if (!o.headless && !o.bot) {
    out << "No display found: running headless" << (o.frames ? "." : ", the bot plays.") << "\n";
  }
  engine.SetInputSource(&scripted);
  if (o.bot || !o.frames) {
    BotOptions bot;
    bot.levels = o.levels;
    bot.loseEvery = o.loseEvery;
    return RunBot(engine, scripted, bot, out);
  }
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
