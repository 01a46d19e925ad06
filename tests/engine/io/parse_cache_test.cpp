#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/scene.h"
#include "engine/io/scene_loader.h"
#include "tests/support/scene_fixture.h"

namespace {

namespace fs = std::filesystem;

// Live reload and tools rewrite level files while the game runs: each load sees the file as it
// is, even rewritten at once with the same size and its old modification time put back.
TEST(SceneLoaderFiles, EveryRewriteIsSeenByTheNextLoad) {
  struct Case {
    const char* name;
    const char* file;  // the one rewritten
    std::string before;
    std::string after;
    std::string rootName;  // after the rewrite
  };
  const std::string scene = R"({"objects": [{"prefab": "p.json"}]})";
  const Case cases[] = {
      {"scene", "s.json", R"({"objects": [{"name": "A1"}]})", R"({"objects": [{"name": "B2"}]})",
       "B2"},
      {"prefab", "p.json", R"({"name": "A1"})", R"({"name": "B2"})", "B2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    ASSERT_EQ(c.before.size(), c.after.size());
    if (std::string(c.file) == "p.json") dir.Write("s.json", scene);
    const fs::path file = dir.Write(c.file, c.before);
    engine::SceneLoader loader(dir.path());
    for (int load = 0; load < 2; ++load) {
      std::unique_ptr<engine::Scene> first = loader.Load("s.json", 0);
      ASSERT_EQ(first->roots().size(), 1u);
      EXPECT_EQ(first->roots()[0]->sceneObject().name(), "A1");
    }
    const auto written = fs::last_write_time(file);
    dir.Write(c.file, c.after);
    fs::last_write_time(file, written);
    std::unique_ptr<engine::Scene> second = loader.Load("s.json", 0);
    ASSERT_EQ(second->roots().size(), 1u);
    EXPECT_EQ(second->roots()[0]->sceneObject().name(), c.rootName);

    // A rewrite that breaks the file is an error of the load, and the mended file loads.
    dir.Write(c.file, "{");
    EXPECT_THROW(loader.Load("s.json", 0), engine::SceneLoadError);
    dir.Write(c.file, c.before);
    EXPECT_EQ(loader.Load("s.json", 0)->roots()[0]->sceneObject().name(), "A1");
  }
}

// The warm-up before the first level reads every level of the build list; one that is broken or
// missing must neither stop it nor be taken as loaded, and a level rewritten after the warm-up
// is still read afresh.
TEST(SceneLoaderFiles, WarmingPassesOverBrokenFilesAndKeepsLoadsFresh) {
  test::TempDir dir;
  dir.Write("good.json", R"({"objects": [{"prefab": "p.json"}]})");
  dir.Write("p.json", R"({"name": "A1"})");
  dir.Write("broken.json", R"({"objects": [{"prefab": "nowhere.json"}]})");
  engine::SceneLoader loader(dir.path());
  EXPECT_NO_THROW(loader.Warm({"good.json", "broken.json", "missing.json"}));
  EXPECT_THROW(loader.Load("broken.json", 1), engine::SceneLoadError);
  EXPECT_THROW(loader.Load("missing.json", 2), engine::SceneLoadError);
  EXPECT_EQ(loader.Load("good.json", 0)->roots()[0]->sceneObject().name(), "A1");
  dir.Write("p.json", R"({"name": "B22"})");
  EXPECT_EQ(loader.Load("good.json", 0)->roots()[0]->sceneObject().name(), "B22");
}

}  // namespace
