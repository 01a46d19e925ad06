// The loader program the load bench spawns: a fresh process that starts the game as the app
// does (the first scene, then the warm-up for every level unless told not to) and times
// one level's first load, then, after another level, the same level's load again, each with its
// first frame. Prints
// "cold SECONDS warm SECONDS" in this thread's processor time.
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/game_setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/io/scene_loader.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A level change in play: asked for in one frame, built at its end, and the new scene's first
// frame (its starts) after it.
double TimedChange(engine::Engine& engine, int buildIndex) {
  const double t0 = ThreadSeconds();
  engine.RequestSceneLoad(buildIndex);
  engine.Step();
  engine.Step();
  return ThreadSeconds() - t0;
}

int Run(int level, bool warm) {
  engine::Log::SetConsoleEnabled(false);
  app::RegisterAllTypes();
  app::ScratchFolder folder("fc-first-load");
  auto prefs = std::make_shared<engine::FilePreferences>(folder.path() / "prefs.json");
  prefs->WriteInBackground();
  engine::Preferences::Use(prefs);
  engine::SetDataFolder(folder.path());
  const std::string assets = app::AssetsFolder();
  auto loader = std::make_shared<engine::SceneLoader>(assets);
  engine::EngineOptions options;
  options.fixedStep = true;
  options.seeded = true;
  options.seed = 11;
  options.buildList =
      engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
  if (level <= 0 || level >= static_cast<int>(options.buildList.size())) {
    std::fprintf(stderr, "first_load: no level %d in the build list\n", level);
    return 2;
  }
  double cold = 0.0;
  double warmAgain = 0.0;
  {
    engine::Engine engine(options, loader);
    engine.Module<engine::PreferencesFlush>();
    engine.LoadFirstScene(0);
    if (warm) app::WarmLevels(engine, *loader);
    // From the first scene, before it picks a level of its own; then back by way of another
    // level, as a change in play goes.
    cold = TimedChange(engine, level);
    TimedChange(engine, level == 1 ? 2 : 1);
    warmAgain = TimedChange(engine, level);
    if (!engine.activeScene() || engine.activeScene()->buildIndex() != level) {
      std::fprintf(stderr, "first_load: level %d did not load\n", level);
      return 1;
    }
  }
  prefs->Flush();
  engine::Preferences::Use(nullptr);
  engine::SetDataFolder({});
  std::printf("cold %.9f warm %.9f\n", cold, warmAgain);
  return 0;
}

}  // namespace

// first_load LEVEL [--unwarmed]
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_load LEVEL [--unwarmed]\n");
    return 2;
  }
  const bool warm = !(argc > 2 && std::string(argv[2]) == "--unwarmed");
  try {
    return Run(std::atoi(argv[1]), warm);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "first_load: %s\n", e.what());
    return 1;
  }
}
