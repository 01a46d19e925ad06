#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/scene.h"
#include "engine/io/scene_loader.h"
#include "tests/support/scene_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs the enclosed code from another folder and comes back, even when an assertion fails.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path before_;
};

std::string Prefab(const std::string& rootName) {
  return R"({"name": ")" + rootName + R"("})";
}

// A name inside a scene file means the same file wherever the command runs: the assets folder's,
// else (a level kept outside it) the one beside the level; a stray file of the same name in the
// current folder is never taken.
TEST(SceneLoaderPaths, NamesInsideAFileResolveTheSameFromAnyFolder) {
  const std::string scene = R"({"objects": [{"prefab": "prefabs/p.json"}]})";
  struct Case {
    const char* name;
    bool inAssets, besideLevel;
    const char* level;  // where the level file is, under the temp folder
    const char* root;   // the root object the load builds; empty: the prefab is not found
  };
  const Case cases[] = {
      {"shipped level", true, false, "assets/scenes/s.json", "FromAssets"},
      {"level outside, shipped prefab", true, false, "mine/s.json", "FromAssets"},
      {"level outside, its own prefab", false, true, "mine/s.json", "Beside"},
      {"both: the shipped prefab wins", true, true, "mine/s.json", "FromAssets"},
      {"nowhere but the current folder", false, false, "mine/s.json", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path level = dir.Write(c.level, scene);
    if (c.inAssets) dir.Write("assets/prefabs/p.json", Prefab("FromAssets"));
    if (c.besideLevel) dir.Write("mine/prefabs/p.json", Prefab("Beside"));
    dir.Write("cwd/prefabs/p.json", Prefab("Stray"));
    engine::SceneLoader loader(dir.path() / "assets");
    InFolder from(dir.path() / "cwd");
    for (const fs::path& named : {level, fs::relative(level)}) {
      SCOPED_TRACE(named.string());
      if (*c.root == '\0') {
        EXPECT_THROW(loader.Load(named.string(), 0), engine::SceneLoadError);
        continue;
      }
      std::unique_ptr<engine::Scene> loaded = loader.Load(named.string(), 0);
      ASSERT_EQ(loaded->roots().size(), 1u);
      EXPECT_EQ(loaded->roots()[0]->sceneObject().name(), c.root);
    }
  }
}

// The level a caller names is the one at that path when there is one there (a file on the
// command line); else it is looked up under the assets folder, like the build list's names.
TEST(SceneLoaderPaths, ALevelNamedByTheCallerIsTakenAsGiven) {
  test::TempDir dir;
  dir.Write("assets/scenes/s.json", R"({"objects": [{"name": "Shipped"}]})");
  dir.Write("cwd/here.json", R"({"objects": [{"name": "Here"}]})");
  engine::SceneLoader loader(dir.path() / "assets");
  InFolder from(dir.path() / "cwd");
  EXPECT_EQ(loader.Load("scenes/s.json", 0)->roots()[0]->sceneObject().name(), "Shipped");
  EXPECT_EQ(loader.Load("here.json", 0)->roots()[0]->sceneObject().name(), "Here");
}

}  // namespace
