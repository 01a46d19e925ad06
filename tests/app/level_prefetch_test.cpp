// The levels read ahead of a headless bot run: a head start only, never a different load.
#include "app/level_prefetch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "engine/core/scene.h"
#include "engine/io/scene_loader.h"
#include "tests/support/scene_fixture.h"

namespace {

// What each level's load gives: its root's name, or its error.
std::vector<std::string> LoadAll(engine::SceneLoader& loader,
                                 const std::vector<std::string>& levels) {
  std::vector<std::string> said;
  for (const std::string& level : levels) {
    try {
      said.push_back(loader.Load(level, 1)->roots().at(0)->sceneObject().name());
    } catch (const engine::SceneLoadError& e) {
      said.push_back(e.what());
    }
  }
  return said;
}

TEST(LevelPrefetch, LevelsReadAheadLoadAndFailWordForWordAsWithout) {
  app::RegisterAllTypes();
  test::TempDir dir;
  dir.Write("good.json", R"({"objects": [{"prefab": "p.json"}]})");
  dir.Write("p.json", R"({"name": "A1"})");
  dir.Write("broken.json", R"({"objects": [{"prefab": "bad.json"}]})");
  dir.Write("bad.json", R"({"name": )");
  const std::vector<std::string> levels = {"good.json", "broken.json", "missing.json", "good.json"};
  engine::Engine engine;
  engine::SceneLoader plain(dir.path());
  const std::vector<std::string> expected = LoadAll(plain, levels);
  ASSERT_EQ(expected[0], "A1");

  engine::SceneLoader ahead(dir.path());
  {
    app::LevelPrefetch prefetch(ahead, levels);
    prefetch.Finish();
    EXPECT_EQ(LoadAll(ahead, levels), expected);
  }
  // Loads while it reads, and a run that ends before it is done.
  engine::SceneLoader meanwhile(dir.path());
  {
    app::LevelPrefetch prefetch(meanwhile, levels);
    EXPECT_EQ(LoadAll(meanwhile, levels), expected);
  }
  { app::LevelPrefetch stopped(meanwhile, std::vector<std::string>(500, "good.json")); }
}

}  // namespace
