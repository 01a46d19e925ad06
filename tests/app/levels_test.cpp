// Every shipped level validates clean, with the judgement `validate` makes of whether a hand can
// win it; level 1 teaches the drag; the start screen shows the way through the levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "app/level_trial.h"
#include "engine/core/engine.h"
#include "engine/io/scene_loader.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gameplay/dragable_handler.h"
#include "services/ui/progress/level_progress_feed.h"
#include "tests/app/game_fixture.h"

namespace {

using engine::Vec2;
using engine::Vec3;

const std::filesystem::path kAssets = FC_ASSETS_DIR;

class LevelsTest : public test::GameFixture {
 protected:
  void Start(int buildIndex, std::uint64_t seed) {
    Restart(ShippedBuildList(), seed);
    engine_->SetInputSource(&input_);
    engine_->LoadFirstScene(buildIndex);
  }

  template <class F>
  bool Until(F&& ready, int frames = 1200) {
    for (int i = 0; i < frames; ++i) {
      if (ready()) return true;
      engine_->Step();
    }
    return ready();
  }

  engine::SceneObject* Find(const std::string& path) { return engine_->activeScene()->Find(path); }

  Vec2 Screen() const {
    return {static_cast<float>(engine_->screenWidth()),
            static_cast<float>(engine_->screenHeight())};
  }
  static Vec2 OnScreen(const Vec3& world) {
    const Vec3 p = engine::Camera::main()->WorldToScreenPoint(world);
    return {p.x, p.y};
  }
  void Tap(Vec2 at) {
    input_.Tap(at);
    engine_->Run(2);
  }

  // Presses the handle, drags it by `world` (x and y) through the drag's own scale, lets go.
  void DragHandle(const engine::SceneObject& handle, Vec3 world, float power) {
    const Vec2 press = OnScreen(handle.node().position());
    const Vec2 by(world.x * Screen().x / power, world.y * Screen().y / power);
    input_.PointerDown(press);
    engine_->Step();
    for (int i = 1; i <= 12; ++i) {
      input_.PointerMove(press + by * (static_cast<float>(i) / 12.0f));
      engine_->Step();
    }
    input_.PointerUp(press + by);
    engine_->Step();
  }
};

// The same judgement as `freezecatch validate`: the loader's checks, then each level played over
// the judged seeds by a finger that drags each hand onto its line and presses CONTINUE.
TEST(ShippedLevels, EveryLevelIsCleanFairAndWinnable) {
  app::RegisterAllTypes();
  const auto build = engine::ReadBuildList(kAssets / "scenes" / "build.json");
  ASSERT_GE(build.size(), 17u) << "the first scene and sixteen levels";
  auto loader = std::make_shared<engine::SceneLoader>(kAssets);
  for (int index = 1; index < static_cast<int>(build.size()); ++index) {
    const std::string& file = build[static_cast<std::size_t>(index)];
    SCOPED_TRACE(file);
    const auto report = app::JudgeLevel(loader, file);
    EXPECT_EQ(report.errors, std::vector<std::string>{});
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
  }
}

}  // namespace

// The progress record for the start screen: the share of the build's levels reached, full in the
// random phase after the last one, hidden (with no division) in a build without levels.
TEST(LevelProgressFeed, RecordsTheWayThroughTheLevels) {
  const struct {
    int currentScene, levels, shown;
    bool active;
    float proc;
  } cases[] = {
      {1, 8, 1, true, 0.125f},  // the first level
      {8, 8, 8, true, 1.0f},    // the last level
      {9, 8, 12, true, 1.0f},   // past the last: levels drawn at random
      {0, 8, 1, true, 0.125f},  // a stored index below the levels counts as the first
      {1, 0, 1, false, 0.0f},   // no levels at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.currentScene) + "/" + std::to_string(c.levels));
    const auto data = Template::Scripts::UI::Progress::LevelProgressFeed::Progress(
        c.currentScene, c.levels, c.shown);
    EXPECT_EQ(data.IsActiveView, c.active);
    EXPECT_FLOAT_EQ(data.ProgressProc, c.proc);
    EXPECT_EQ(data.CurrentLevel, c.shown);
    EXPECT_EQ(data.NextLevel, c.shown + 1);
  }
}

// Level 1 teaches: its start screen shows the way through the levels, and at the first freeze
// the tutorial hand points at the right hand's handle until the player grabs one.
TEST_F(LevelsTest, LevelOneShowsTheWayAndTheHandToDrag) {
  Start(1, 7);
  ASSERT_TRUE(Until([&] {
    auto* prompt = Find("/Meta/Canvas/TapToStart");
    return prompt && prompt->activeInHierarchy();
  }));
  engine::SceneObject* panel = Find("/Meta/Canvas/TapToStart/Progress");
  ASSERT_TRUE(panel && panel->activeInHierarchy());
  const auto text = [&](const std::string& path) {
    return Find("/Meta/Canvas/TapToStart/Progress/" + path)->GetComponent<engine::Text>()->text;
  };
  EXPECT_EQ(text("Current/Number"), "1");
  EXPECT_EQ(text("Next/Number"), "2");
  const float levels = static_cast<float>(engine_->sceneCount() - 1);
  const float track = Find("/Meta/Canvas/TapToStart/Progress/Track")
                          ->GetComponent<engine::RectTransform>()
                          ->sizeDelta.x;
  EXPECT_FLOAT_EQ(Find("/Meta/Canvas/TapToStart/Progress/Fill")
                      ->GetComponent<engine::RectTransform>()
                      ->sizeDelta.x,
                  track / levels);

  engine::SceneObject* hand = Find("/GameplayUI/TutorialHand");
  ASSERT_TRUE(hand);
  EXPECT_FALSE(hand->activeInHierarchy());
  Tap(Screen() * 0.5f);
  EXPECT_FALSE(panel->activeInHierarchy());

  engine::SceneObject* handle = Find("/Character/Targets/HandTarget.R/Handle");
  ASSERT_TRUE(Until([&] { return handle->activeInHierarchy(); }));
  ASSERT_TRUE(hand->activeInHierarchy());
  hand->GetComponentInParent<engine::Canvas>()->Layout();
  const Vec2 at = OnScreen(handle->node().position());
  const Vec2 shown(hand->node().position());
  EXPECT_NEAR(shown.x, at.x, 1.0f);
  EXPECT_NEAR(shown.y, at.y, 1.0f);
  // Time stands still: the hand waits for it before it starts tapping.
  engine_->Run(60);
  EXPECT_FALSE(Find("/GameplayUI/TutorialHand/Tap")->activeSelf());

  const float power =
      Find("/Level")->GetComponent<Project::Scripts::DragableHandler>()->PowerToDrag;
  DragHandle(*handle, Vec3(0.1f, 0.0f, 0.0f), power);
  EXPECT_FALSE(hand->activeInHierarchy());
  DragHandle(*handle, Vec3(-0.1f, 0.0f, 0.0f), power);
  EXPECT_FALSE(hand->activeInHierarchy()) << "the hand teaches once";
}
