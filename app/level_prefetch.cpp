#include "app/level_prefetch.h"

#include <exception>
#include <utility>

#include "app/watch.h"
#include "engine/io/file_stamp.h"

namespace app {

LevelPrefetch::LevelPrefetch(const engine::SceneLoader& loader, std::vector<std::string> scenes)
    : thread_([this, &loader, scenes = std::move(scenes)] {
        // Each path looked up once for the walk, as the run itself does headless.
        const engine::LookupScope lookups;
        SceneFileReads reads;
        for (const std::string& scene : scenes) {
          if (stop_.load(std::memory_order_relaxed)) return;
          try {
            SceneFiles(loader, scene, &reads);
          } catch (const std::exception&) {
            // The level's own load finds out again and says why.
          }
        }
      }) {}

LevelPrefetch::~LevelPrefetch() {
  stop_.store(true, std::memory_order_relaxed);
  Finish();
}

void LevelPrefetch::Finish() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace app
