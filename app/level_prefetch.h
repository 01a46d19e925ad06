#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class SceneLoader;
}

namespace app {

// Reads and parses the files of every level of the build on a thread of its own, through the
// run's loader and so into its parse cache, while the run starts and plays: a level's first load
// then finds most of its files parsed. What it reads is only a head start: a file that cannot be
// read or parsed is passed over, and the load that needs it reads it again and says what is
// wrong. The loader must outlive it.
class LevelPrefetch {
 public:
  LevelPrefetch(const engine::SceneLoader& loader, std::vector<std::string> scenes);
  // Stops after the level being read, so a short run does not wait for the whole build.
  ~LevelPrefetch();
  LevelPrefetch(const LevelPrefetch&) = delete;
  LevelPrefetch& operator=(const LevelPrefetch&) = delete;

  // Waits until every level is read (for tests).
  void Finish();

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace app
