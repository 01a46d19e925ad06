// Live reload: the running scene follows its files on disk, and a broken edit keeps the last good
// scene with the error on screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "app/game_setup.h"
#include "app/watch.h"
#include "engine/core/node.h"
#include "engine/core/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/scene_fixture.h"

namespace {

// The argument is spliced in as raw JSON text, so "5" puts A at [5, 0, 0]. Crate comes from a
// prefab file, so the scene depends on two files that can be edited separately.
std::string SceneAt(const std::string& x) {
  return R"({"name": "Watched", "objects": [{"name": "A", "transform": {"position": [)" + x +
         R"(, 0, 0]}}, {"name": "Crate", "prefab": "prefabs/crate.json"}]})";
}

// The argument becomes the local height of Lid, read back by the tests as Y("/Crate/Lid").
std::string PrefabAt(const std::string& y) {
  return R"({"name": "Crate", "children": [{"name": "Lid", "transform": {"position": [0, )" + y +
         R"(, 0]}}]})";
}

class Watch : public test::SceneFixture {
 protected:
  // The prefab is written before the scene that names it is loaded. The check made here does not
  // count as a reload: the tests expect reloads() to equal the number of good edits that follow.
  Watch() {
    WriteFile("prefabs/crate.json", PrefabAt("1"));
    LoadBuild({SceneAt("1")});
    watcher_ = &engine().Module<app::SceneWatcher>();
    watcher_->Attach(loader());
    watcher_->CheckNow();
  }

  // Writes a file as an editor saves it; the time moves on so the change shows however coarse
  // the file system's clock is.
  void Edit(const std::string& name, const std::string& text) {
    const auto file = WriteFile(name, text);
    // The stamp accumulates over the edits of one test, so two saves made within the same instant
    // still differ by a full second.
    stamp_ += std::chrono::seconds(1);
    std::filesystem::last_write_time(file, stamp_);
    watcher_->CheckNow();
    Frames(1);
  }

  float X(const std::string& path) { return Object(path).node().localPosition().x; }
  float Y(const std::string& path) { return Object(path).node().localPosition().y; }
  // Returns null while no error object is in the scene, which is how the tests see that the
  // overlay has gone. Passing true lets the text be found on an inactive child too.
  engine::Text* Overlay() {
    engine::SceneObject* shown = scene().Find("/Reload Error");
    return shown ? shown->GetComponentInChildren<engine::Text>(true) : nullptr;
  }

  app::SceneWatcher* watcher_ = nullptr;
  std::filesystem::file_time_type stamp_ = std::filesystem::file_time_type::clock::now();
};

TEST_F(Watch, ListsTheSceneAndEveryAssetFileItNamesOnce) {
  WriteFile("materials/wood.json", R"({"color": [1, 1, 1, 1]})");
  WriteFile(
      "prefabs/shelf.json",
      R"({"name": "Shelf", "material": "materials/wood.json", "also": "prefabs/crate.json"})");
  const auto scene =
      WriteFile("scenes/room.json",
                R"({"objects": [{"prefab": "prefabs/shelf.json"}, {"prefab": "prefabs/shelf.json"},
          {"name": "X", "components": [{"type": "T", "clip": "animations/missing.json"}]}]})");
  const auto files = app::SceneFiles(loader(), scene.string());
  const auto at = [&](const char* name) { return (dir().path() / name).lexically_normal(); };
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.front(), scene.lexically_normal());
  // The set drops duplicates, so equal sizes mean that no file was listed twice, although two
  // objects use the shelf prefab. Skipping the first entry needs the non-empty check above.
  std::set<std::filesystem::path> named(files.begin() + 1, files.end());
  EXPECT_EQ(files.size(), named.size() + 1);
  // The material and the crate are named only inside shelf.json, so the search must follow files
  // into files. The clip was never written to disk and is not expected in the list.
  EXPECT_EQ(named,
            (std::set<std::filesystem::path>{at("prefabs/shelf.json"), at("materials/wood.json"),
                                             at("prefabs/crate.json")}));
}

TEST_F(Watch, AnEditedSceneOrPrefabReloadsInTheSameBuildSlot) {
  EXPECT_EQ(X("/A"), 1.0f);
  Edit("scene_0.json", SceneAt("5"));
  EXPECT_EQ(X("/A"), 5.0f);
  EXPECT_EQ(scene().buildIndex(), 0);
  Edit("prefabs/crate.json", PrefabAt("3"));
  EXPECT_EQ(Y("/Crate/Lid"), 3.0f);
  EXPECT_EQ(watcher_->reloads(), 2u);
  EXPECT_FALSE(watcher_->error());
}

TEST_F(Watch, ABrokenEditKeepsTheLastGoodSceneAndShowsWhyUntilFixed) {
  Edit("scene_0.json", SceneAt("5"));
  const engine::Scene* good = &scene();

  // Thirty characters end just after "objects":, so the text breaks off on its first line, which
  // the expected position ":1:" reflects.
  Edit("scene_0.json", SceneAt("5").substr(0, 30));
  ASSERT_TRUE(watcher_->error());
  EXPECT_NE(watcher_->error()->find("scene_0.json:1:"), std::string::npos) << *watcher_->error();
  EXPECT_EQ(&scene(), good);
  EXPECT_EQ(X("/A"), 5.0f);
  ASSERT_NE(Overlay(), nullptr);
  EXPECT_NE(Overlay()->text.find(*watcher_->error()), std::string::npos);

  // A broken prefab is the same story, named as the prefab's file.
  Edit("scene_0.json", SceneAt("6"));
  Edit("prefabs/crate.json", R"({"name": "Crate", "active": "yes"})");
  ASSERT_TRUE(watcher_->error());
  EXPECT_NE(watcher_->error()->find("crate.json"), std::string::npos) << *watcher_->error();
  EXPECT_EQ(X("/A"), 6.0f);
  Frames(3);
  EXPECT_NE(Overlay(), nullptr);

  Edit("prefabs/crate.json", PrefabAt("4"));
  EXPECT_FALSE(watcher_->error());
  EXPECT_EQ(Y("/Crate/Lid"), 4.0f);
  EXPECT_EQ(Overlay(), nullptr);
  // Five edits were made, but only x = 5, x = 6 and y = 4 count; the two broken ones do not.
  EXPECT_EQ(watcher_->reloads(), 3u);
}

// The error is drawn where it hides none of the scene's words: here the level's title fills the
// band it would take first.
TEST_F(Watch, TheErrorCoversNoTextOfTheScene) {
  app::RegisterAllTypes();  // the UI's types
  const std::string withText =
      R"({"name": "Watched", "objects": [{"name": "A"},
          {"name": "HUD", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
           "children": [{"name": "Title", "components": [
             {"type": "RectTransform", "anchorMin": [0, 0.55], "anchorMax": [1, 0.95]},
             {"type": "Text", "text": "LEVEL 3"}]}]}]})";
  Edit("scene_0.json", withText);
  Edit("scene_0.json", withText.substr(0, 40));
  ASSERT_NE(Overlay(), nullptr);
  ASSERT_NE(scene().Find("/HUD/Title"), nullptr) << "the scene with the title did not load";
  const auto shown = [&](const std::string& path) {
    auto* object = scene().Find(path);
    object->GetComponentInParent<engine::Canvas>()->Layout();
    return object->GetComponent<engine::RectTransform>()->ScreenRect();
  };
  const engine::Rect error = shown("/Reload Error/Message");
  const engine::Rect title = shown("/HUD/Title");
  EXPECT_TRUE(error.yMax() <= title.yMin() || error.yMin() >= title.yMax())
      << "the error " << error.yMin() << ".." << error.yMax() << " covers the title "
      << title.yMin() << ".." << title.yMax();
  EXPECT_GT(error.height, 0.0f);
}

// Keeps what each frame of a run showed of the crate's lid, where the test reads it after the
// engine is gone.
struct LidWatch final : engine::EngineModule {
  explicit LidWatch(engine::Engine& engine) : engine(engine) {}
  void Render() override {
    const engine::Scene* scene = engine.activeScene();
    const engine::SceneObject* lid = scene ? scene->Find("/Crate/Lid") : nullptr;
    if (lidY) *lidY = lid ? lid->node().localPosition().y : -1.0f;
  }
  engine::Engine& engine;
  float* lidY = nullptr;
};

// Edits the watched level as the run starts, each edit looked at at once: first it names a
// prefab that is not there yet, then the prefab is made and the level saved again.
class EditAsItStarts final : public app::PlayHooks {
 public:
  explicit EditAsItStarts(const test::TempDir& dir) : dir_(dir) {}
  void Started(engine::Engine& engine, engine::SceneLoader&) override {
    engine.Module<LidWatch>().lidY = &lidY;
    auto& watcher = engine.Module<app::SceneWatcher>();
    Edit("watched.json", SceneAt("2"));
    watcher.CheckNow();
    missedThePrefab = watcher.error().has_value();
    Edit("prefabs/crate.json", PrefabAt("7"));
    Edit("watched.json", SceneAt("3"));
    watcher.CheckNow();
    error = watcher.error();
  }
  bool missedThePrefab = false;
  std::optional<std::string> error;
  float lidY = -1.0f;  // on the run's last frame

 private:
  void Edit(const std::string& name, const std::string& text) {
    stamp_ += std::chrono::seconds(1);
    std::filesystem::last_write_time(dir_.Write(name, text), stamp_);
  }
  const test::TempDir& dir_;
  std::filesystem::file_time_type stamp_ = std::filesystem::file_time_type::clock::now();
};

// A headless run looks each file up once for the run, unless it watches them: then a prefab made
// after its level first named it is found by the next reload.
TEST(WatchedRun, AHeadlessWatchedRunSeesAFileMadeWhileItPlays) {
  app::RegisterAllTypes();
  test::TempDir dir;
  const auto scene =
      dir.Write("watched.json", R"({"name": "Watched", "objects": [{"name": "A"}]})");
  app::WatchHook watch;
  EditAsItStarts editor(dir);
  app::PlayOptions options;
  options.headless = true;
  options.scene = scene.string();
  options.frames = 3;
  options.hooks = {&watch, &editor};
  std::ostringstream out;
  ASSERT_EQ(app::Play(options, out), 0) << out.str();
  EXPECT_TRUE(editor.missedThePrefab);
  EXPECT_FALSE(editor.error) << *editor.error;
  EXPECT_EQ(editor.lidY, 7.0f);
}

}  // namespace
