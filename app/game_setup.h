#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

struct PlayOptions {
  bool headless = false;
  std::optional<std::uint64_t> frames;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> dataDir;
  std::optional<std::string> scene;
  bool fixedStep = false;
  std::optional<std::string> screenshot;
  bool bot = false;
  int levels = 12;
  int loseEvery = 0;
};

// Registers every component type of the game with the scene registry (once).
void RegisterAllTypes();

// The folder holding scenes, prefabs, shaders: FREEZECATCH_ASSETS, or the source tree's.
std::string AssetsFolder();

int Play(const PlayOptions& options, std::ostream& out);
int Validate(const std::vector<std::string>& files, std::ostream& out);

}  // namespace app
