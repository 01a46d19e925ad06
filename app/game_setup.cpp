#include "app/game_setup.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "engine/audio/audio.h"
#include "engine/audio/openal_device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/io/file_stamp.h"
#include "engine/io/json_text.h"
#include "engine/io/scene_loader.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/preferences.h"
#include "engine/tween/tween.h"

#include "app/bot.h"
#include "app/bot/window.h"
#include "app/bot_screens.h"
#include "app/level_prefetch.h"
#include "app/level_trial.h"
#include "app/windowed.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/event_log_writer.h"
#include "engine/platform/stop_signal.h"
#include "engine/platform/url_opener.h"
#include "gameplay/register.h"
#include "samples/register.h"

namespace app {

void RegisterAllTypes() {
  // Gameplay registers what it builds on first: the engine's parts, framework and services.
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
  if (o.headless || (o.bot && !o.screenshotAt.empty())) return false;
  return DisplayAvailable();
}

// The game-wide stand-ins point at the run's data folder only while the run lasts.
struct RunFiles {
  ~RunFiles() {
    engine::EventLogWriter::WriteInBackground(false);
    engine::Preferences::Use(nullptr);
    engine::SetDataFolder({});
    engine::Browser::Use(nullptr);
    engine::Audio::Use(nullptr);
  }
};

// A scene tried without a display plays this long, and its last frame is the picture of it.
constexpr std::uint64_t kPreviewFrames = 180;

// What a run read stays with the process until it ends, which lets it all go at once (see
// EndRun in main.cpp) instead of freeing every document the loader parsed one by one: the last
// finished run's loader is kept here. A later run in the same process (a test's) lets it go.
void KeepUntilExit(std::shared_ptr<engine::SceneLoader> loader) {
  static auto* const kept = new std::shared_ptr<engine::SceneLoader>();
  *kept = std::move(loader);
}

}  // namespace

void WarmLevels(engine::Engine& engine, engine::SceneLoader& loader) {
  loader.Warm(engine.buildList());
  engine.Module<engine::PhysicsWorld>();
  engine.Module<engine::TweenManager>();  // its records are made now, not at the first throw
}

int Play(const PlayOptions& given, std::ostream& out) {
  RegisterAllTypes();
  PlayOptions o = given;
  // A scene to look at, with nothing to look at it on: it plays a few seconds off screen and its
  // last frame is written where a person can open it (the bot would only try it as a level).
  if (o.scene && !o.bot && !o.frames && !o.screenshot && (o.headless || !DisplayAvailable())) {
    o.frames = kPreviewFrames;
    const std::filesystem::path scene(*o.scene);
    if (o.headless) {
      out << "Playing " << scene.string() << " headless for " << kPreviewFrames / 60
          << " seconds (--screenshot FILE writes its last frame; with a display it opens in a "
             "window).\n";
    } else {
      const std::filesystem::path shot =
          std::filesystem::path(o.screenshotDir) / (scene.stem().string() + ".png");
      std::error_code ec;
      std::filesystem::create_directories(shot.parent_path(), ec);
      o.screenshot = shot.string();
      out << NoDisplayReason() << ": playing " << scene.string() << " off screen for "
          << kPreviewFrames / 60 << " seconds; its last frame goes to " << shot.string()
          << " (with a display it opens in a window).\n";
    }
  }
  // Without a window there is no wall clock worth following: a headless run would only go as
  // fast as the machine, so it always takes the fixed step and plays the same way everywhere.
  const bool windowed = WantsWindow(o);
  // The bot plays in the window when there is one (a run that asks for one screenshot is a
  // plain window run, as it always was).
  const bool botInWindow = windowed && o.bot && !o.screenshot;
  const bool botRun = botInWindow || (!windowed && (o.bot || !o.frames));
  // No one edits a headless run's files while it plays, unless it watches them: each file it
  // loads is looked up once for the run, not once a load (a bot run loads some thirty files a
  // level, and every level loads again on a loss). A window's player may edit a level between
  // two loads of it.
  std::optional<engine::LookupScope> filesAsFirstSeen;
  if (!windowed && std::none_of(o.hooks.begin(), o.hooks.end(),
                                [](const PlayHooks* hook) { return hook->SeesFileChanges(); })) {
    filesAsFirstSeen.emplace();
  }
  if (!windowed && !o.headless && !o.bot) {
    out << NoDisplayReason() << ": running headless" << (o.frames ? "." : ", the bot plays.")
        << "\n";
  }

  // A run of one scene, or the bot's, plays with progress of its own: a player's stored level
  // must not be moved by a designer trying a scene or by a bot run.
  std::optional<ScratchFolder> scratch;
  std::filesystem::path dataFolder;
  if (!o.dataDir && (o.scene || botRun || o.scratchData)) {
    scratch.emplace();
    dataFolder = scratch->path();
    out << "This run keeps its progress in a scratch folder, removed at exit (--data-dir keeps "
           "it).\n";
  } else {
    dataFolder = engine::ResolveDataFolder(
        o.dataDir ? std::optional<std::filesystem::path>(*o.dataDir) : std::nullopt);
  }
  for (PlayHooks* hook : o.hooks) hook->DataFolder(dataFolder);
  RunFiles files;
  auto prefs = std::make_shared<engine::FilePreferences>(dataFolder / "prefs.json");
  // A frame must not wait for the disk (two fsyncs per level for the bot, far more on a slow one).
  prefs->WriteInBackground();
  // Nor for an analytics event.
  engine::EventLogWriter::WriteInBackground(true);
  engine::Preferences::Use(prefs);
  engine::SetDataFolder(dataFolder);

  const std::string assets = AssetsFolder();
  auto loader = std::make_shared<engine::SceneLoader>(assets);
  for (PlayHooks* hook : o.hooks) hook->Loader(*loader);
  // However the run ends, the hooks have let go of the loader before it goes.
  struct LoaderClosing {
    const std::vector<PlayHooks*>& hooks;
    ~LoaderClosing() {
      for (PlayHooks* hook : hooks) hook->LoaderClosing();
    }
  } closing{o.hooks};
  engine::EngineOptions options;
  options.fixedStep = o.fixedStep || !windowed || botRun;
  if (o.seed) {
    options.seeded = true;
    options.seed = *o.seed;
  }
  options.buildList =
      engine::ReadBuildList(std::filesystem::path(assets) / "scenes" / "build.json");
  if (o.scene) {
    // The one level after the build's first scene, as level 1 of a build of one: its number,
    // its events and its replays are a level's, not the first scene's.
    options.buildList = {options.buildList.front(), *o.scene};
  }
  for (PlayHooks* hook : o.hooks) hook->Configure(options, *prefs);
  // The bot plays one level after another headless, each read on its first load: the files of
  // the levels to come are read and parsed beside it instead, unless a hook reads them anyway.
  std::optional<LevelPrefetch> prefetch;
  if (botRun && !windowed && std::none_of(o.hooks.begin(), o.hooks.end(), [](const PlayHooks* h) {
        return h->ReadsTheBuild();
      })) {
    prefetch.emplace(*loader, options.buildList);
  }
  const auto input = [&](engine::Engine& e, engine::IInputSource& source) {
    engine::IInputSource* wrapped = &source;
    for (PlayHooks* hook : o.hooks) wrapped = hook->Input(e, *wrapped);
    return wrapped;
  };

  // A person at a window hears the game from the first scene on: its clips are made ready on
  // the device as it loads.
  if (windowed && !o.screenshot) engine::Audio::Use(engine::OpenAudioDevice());
  int code = 0;
  {
    engine::Engine engine(options, loader);
    engine.Module<engine::PreferencesFlush>();
    engine.Module<engine::StopOnSignal>();
    engine::ScriptedInput scripted;
    engine.LoadFirstScene(o.scene ? 1 : 0);
    // A person at a window waits for every level change, so the first scene reads and builds
    // every level before they do. No one waits on a headless frame: there, building each level
    // once more than it is played would only lengthen the run, and a level reads its files on
    // its first load instead.
    if (windowed) {
      WarmLevels(engine, *loader);
    } else {
      engine.Module<engine::PhysicsWorld>();
    }
    for (PlayHooks* hook : o.hooks) hook->Started(engine, *loader);

    BotOptions bot;
    bot.levels = o.levels;
    bot.loseEvery = o.loseEvery;
    bot.noise = o.botNoise;
    if (botInWindow) {
      code = RunBotInWindow(engine, scripted, bot, out);
    } else if (windowed) {
      // A person at a window gets the real browser for the privacy policy.
      if (!o.screenshot) engine::Browser::Use(std::make_shared<engine::SystemBrowserOpener>());
      WindowRun run;
      run.frames = o.frames.value_or(0);
      run.screenshot = o.screenshot.value_or("");
      run.offscreen = !DisplayAvailable();
      run.stats = o.stats;
      if (o.screenshot && run.frames == 0) run.frames = 60;
      run.input = [&](engine::IInputSource& source) { return input(engine, source); };
      code = RunWindowed(engine, run, {});
    } else {
      engine.SetInputSource(input(engine, scripted));
      if (botRun) {
        code = o.screenshotAt.empty() ? RunBot(engine, scripted, bot, out)
                                      : RunBotWithScreens(engine, scripted, bot,
                                                          {o.screenshotDir, o.screenshotAt}, out);
      } else {
        engine.Run(*o.frames);
        const engine::Scene* scene = engine.activeScene();
        out << "ran " << engine.time().frameCount << " frames headless; active scene '"
            << (scene ? scene->name() : std::string("none")) << "' (build index "
            << (scene ? scene->buildIndex() : -1) << ")\n";
      }
      engine.SetInputSource(nullptr);
    }
  }
  // Waits for the writes the last frames handed over; a run whose progress is not on disk has
  // failed, whatever it played.
  prefs->Flush();
  engine::EventLogWriter::Flush();
  if (prefs->writeError()) {
    std::cerr << "freezecatch: the preferences were not saved: " << *prefs->writeError() << "\n";
    if (code == 0) code = 1;
  }
  for (PlayHooks* hook : o.hooks) code = hook->Finished(code);
  KeepUntilExit(std::move(loader));
  return code;
}

namespace {

// A build list ({"scenes": [...]}) rather than a scene: validate then checks what it lists.
bool IsBuildList(const std::string& file) {
  try {
    const auto doc = engine::ParseJsonText(engine::ReadTextFile(file), file);
    return doc.is_object() && doc.contains("scenes") && !doc.contains("objects");
  } catch (const std::exception&) {
    return false;  // the scene load says what is wrong with it
  }
}

}  // namespace

int Validate(const std::vector<std::string>& files, std::ostream& out) {
  RegisterAllTypes();
  auto loader = std::make_shared<engine::SceneLoader>(AssetsFolder());
  std::size_t errorCount = 0;
  std::size_t warningCount = 0;
  std::size_t checked = 0;
  std::vector<std::string> queue;
  std::set<std::string> listed;  // a level named both by the glob and by the build list once
  for (const std::string& file : files) {
    if (!IsBuildList(file)) {
      queue.push_back(file);
      continue;
    }
    ++checked;
    std::vector<std::string> scenes;
    try {
      scenes = engine::ReadBuildList(file);
    } catch (const std::exception& e) {
      out << "error: " << e.what() << "\n";
      ++errorCount;
      continue;
    }
    std::size_t missing = 0;
    for (const std::string& scene : scenes) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(scene, ec)) {
        out << "error: " << file << ": lists '" << std::filesystem::path(scene).filename().string()
            << "', which is not there (" << scene << ")\n";
        ++missing;
      } else {
        queue.push_back(scene);
      }
    }
    errorCount += missing;
    if (missing == 0) out << "ok: " << file << " (" << scenes.size() << " scenes)\n";
  }
  for (const std::string& file : queue) {
    const std::string key = std::filesystem::weakly_canonical(file).string();
    if (!listed.insert(key).second) continue;
    ++checked;
    const auto report = JudgeLevel(loader, file);
    for (const auto& e : report.errors) out << "error: " << e << "\n";
    for (const auto& w : report.warnings) out << "warning: " << w << "\n";
    errorCount += report.errors.size();
    warningCount += report.warnings.size();
    // "ok" is kept for a file with nothing to change: a designer reads the last line of a file's
    // block, and an unfair level must not end in "ok".
    if (report.errors.empty())
      out << (report.warnings.empty() ? "ok: " : "warnings: ") << file << "\n";
  }
  out << checked << " file(s): " << errorCount << " error(s), " << warningCount << " warning(s)\n";
  return errorCount == 0 ? 0 : 1;
}

}  // namespace app
