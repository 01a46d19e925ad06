#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/io/scene_loader.h"

namespace test {

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& file);

// A fresh folder under the system temp folder, removed when the holder goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (folders made as needed) and returns its full path.
  std::filesystem::path Write(const std::string& name, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// A headless engine with the fixed-step clock (1/60 s frames), a fixed seed and scripted input,
// loading scenes from JSON text written to a temp folder (which is also the assets folder, so
// prefab and asset files written there are found by name).
class SceneFixture : public ::testing::Test {
 protected:
  SceneFixture();
  ~SceneFixture() override;

  // Writes the text as `name` and loads it as the active scene (woken, not yet started).
  engine::Scene& LoadScene(const std::string& text, const std::string& name = "scene.json");
  // Writes extra files (prefabs, animator assets...) beside the scenes.
  std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    return dir_.Write(name, text);
  }
  // Uses a build list of scene texts; index 0 is loaded. Names are scene_0.json, scene_1.json...
  engine::Scene& LoadBuild(const std::vector<std::string>& texts, int first = 0);

  void Frames(int n) { engine().Run(static_cast<std::uint64_t>(n)); }
  engine::Engine& engine() { return *engine_; }
  engine::ScriptedInput& input() { return input_; }
  engine::SceneLoader& loader() { return *loader_; }
  engine::Scene& scene() { return *engine_->activeScene(); }
  // Finds an object by path in the active scene; fails the test when missing.
  engine::SceneObject& Object(const std::string& path);
  const TempDir& dir() const { return dir_; }

  // Recreates the engine with other options (build list, screen size...).
  void Restart(engine::EngineOptions options);

 private:
  TempDir dir_;
  std::shared_ptr<engine::SceneLoader> loader_;
  engine::ScriptedInput input_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace test
