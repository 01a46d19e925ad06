#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/platform/scratch_folder.h"

namespace engine {
class Engine;
class IInputSource;
class IPreferenceStore;
class SceneLoader;
struct EngineOptions;
}  // namespace engine

namespace app {

// What a recording, a replay or the file watcher adds to a run; every step is optional.
class PlayHooks {
 public:
  virtual ~PlayHooks() = default;
  // The run's data folder is chosen; nothing in it has been read yet.
  virtual void DataFolder(const std::filesystem::path& folder) {}
  // The run's scene loader is made; nothing is loaded yet. It lasts until Finished, or until
  // LoaderClosing when the run fails before that: a hook then stops using it.
  virtual void Loader(const engine::SceneLoader& loader) {}
  virtual void LoaderClosing() {}
  // Before the engine exists; the preferences are read.
  virtual void Configure(engine::EngineOptions& options, const engine::IPreferenceStore& prefs) {}
  // The first scene is loaded.
  virtual void Started(engine::Engine& engine, engine::SceneLoader& loader) {}
  // The run's input source; a hook may wrap it or stand in for it.
  virtual engine::IInputSource* Input(engine::Engine& engine, engine::IInputSource& source) {
    return &source;
  }
  // The engine is gone and the preferences are on disk; returns the run's exit code.
  virtual int Finished(int code) { return code; }
  // Whether the hook reads every file of the build itself, through the run's loader, as the run
  // starts: a headless run then reads none ahead of its levels.
  virtual bool ReadsTheBuild() const { return false; }
  // Whether the run must see its files change on disk while it plays. A headless run that no
  // hook asks this of looks each file up once for the whole run.
  virtual bool SeesFileChanges() const { return false; }
};

struct PlayOptions {
  bool headless = false;
  std::optional<std::uint64_t> frames;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> dataDir;
  std::optional<std::string> scene;
  bool fixedStep = false;
  bool stats = false;  // print what the renderer asked of GL a frame
  std::optional<std::string> screenshot;
  bool bot = false;
  int levels = 12;
  int loseEvery = 0;
  float botNoise = 0.0f;  // pixels of the bot's aiming error
  // The bot's moments to picture ("start,freeze,result") and where the PNGs go.
  std::vector<std::string> screenshotAt;
  std::string screenshotDir = "screenshots";
  bool scratchData = false;  // progress in a scratch folder even without --scene or the bot
  std::vector<PlayHooks*> hooks;
};

// A run's data folder that must not touch a player's progress (see engine/platform).
using ScratchFolder = engine::ScratchFolder;

// Registers every component type of the game with the scene registry (once).
void RegisterAllTypes();

// The folder holding scenes, prefabs, shaders: FREEZECATCH_ASSETS, or the source tree's.
std::string AssetsFolder();

// What the first scene does for the levels after it: reads and builds every file of the build
// list and makes the physics world (Bullet's pools take milliseconds to lay out), so that no
// level's first load waits for the disk, the parser or Bullet. A windowed run does this; a
// headless one makes only the physics world.
void WarmLevels(engine::Engine& engine, engine::SceneLoader& loader);

int Play(const PlayOptions& options, std::ostream& out);
int Validate(const std::vector<std::string>& files, std::ostream& out);

}  // namespace app
