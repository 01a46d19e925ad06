#pragma once

#include <array>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/game_setup.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"

namespace engine {
class SceneLoader;
class SceneObject;
class Text;
}  // namespace engine

namespace app {

// What SceneFiles read of each file, kept by a caller that walks many scenes at one moment (every
// level of a build, which share most of their files): each file is then read and parsed once,
// and each named path looked up once, however many scenes name it. The files are read through
// the loader's parse cache, so the run that loader serves does not read them again.
struct SceneFileReads {
  struct Read {
    std::shared_ptr<const std::string> text;  // null: the file could not be read
    std::vector<std::string> names;  // the file names it holds, none when it does not parse
  };
  std::map<std::filesystem::path, Read> files;
  // A name as written, from a scene in a folder: the file it names, nothing when that is not a
  // regular file.
  std::map<std::pair<std::filesystem::path, std::string>, std::optional<std::filesystem::path>>
      named;
};

// The scene file and every asset file it names (prefabs, materials, animations, timelines), and
// theirs in turn, once each, the scene first. A file that does not parse is still listed; what it
// names is not. Given `reads`, files are read through it and what is read is kept there.
std::vector<std::filesystem::path> SceneFiles(const engine::SceneLoader& loader,
                                              const std::string& scene,
                                              SceneFileReads* reads = nullptr);

// Reloads the running scene, in the same build slot, when one of its files changes on disk. A
// change that does not load keeps the last good scene and puts the error on screen and in the
// log until a later change loads again. The files are looked at every quarter second of real
// time, at the end of a frame.
class SceneWatcher final : public engine::EngineModule {
 public:
  explicit SceneWatcher(engine::Engine& engine) : engine_(engine) {}
  ~SceneWatcher() override;

  void Attach(engine::SceneLoader& loader) { loader_ = &loader; }
  void Render() override;
  void SceneUnloading(engine::Scene&) override { overlay_ = {}; }

  // Looks at the files now, whatever the time.
  void CheckNow();
  // Why the latest change did not load; empty once a change loads.
  const std::optional<std::string>& error() const { return error_; }
  std::uint64_t reloads() const { return reloads_; }
  const std::vector<std::filesystem::path>& watched() const { return watched_; }

 private:
  struct Stamp {
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    bool exists = false;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const std::filesystem::path& file);
  void WatchScene(const engine::Scene& scene);
  void ShowError(const std::string& message);
  // Puts the message in a band of the screen where it hides none of the scene's text.
  void PlaceClearOfText(engine::Text& message);

  engine::Engine& engine_;
  engine::SceneLoader* loader_ = nullptr;
  std::uint64_t sceneStarts_ = ~0ull;
  std::string watchedScene_;
  std::vector<std::filesystem::path> watched_;
  std::vector<Stamp> stamps_;
  std::optional<std::string> error_;
  engine::Ref<engine::SceneObject> overlay_;
  std::array<float, 2> placed_{0.62f, 0.87f};  // the band, as anchors from the bottom
  std::chrono::steady_clock::time_point nextCheck_{};
  std::uint64_t reloads_ = 0;
};

// The --watch hook of a run: a SceneWatcher on the run's engine.
class WatchHook final : public PlayHooks {
 public:
  void Started(engine::Engine& engine, engine::SceneLoader& loader) override;
  bool SeesFileChanges() const override { return true; }
};

}  // namespace app
