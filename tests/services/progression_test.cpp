// Level progression: the first scene's start, going on, replaying, the random phase.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "engine/core/engine.h"
#include "services/levels/scene_progression.h"
#include "tests/services/scenes.h"
#include "tests/services/services_fixture.h"

namespace {

using services_test::FirstSceneText;
using services_test::LevelText;
using Template::Scripts::Levels::SceneProgression;

// The first scene has build index 0 and the levels follow, so a level's number is also its build
// index.
class ProgressionTest : public services_test::ServicesFixture {
 protected:
  // The first scene and levels 1 … 4.
  void LoadGame(int first) {
    LoadBuild({FirstSceneText(), LevelText(1), LevelText(2), LevelText(3), LevelText(4)}, first);
  }
  // Looked up on each call because every scene text brings its own System object; a reference kept
  // across a load would belong to the scene before.
  SceneProgression& Progression() { return Component<SceneProgression>("/System"); }
  int Active() { return scene().buildIndex(); }
  // The level values of the reports, as "level_start 3", in order (the credits event before
  // each is checked by the facade tests).
  std::vector<std::string> Reports() {
    // The value is a float; without the cast it would read "3.000000".
    std::vector<std::string> out;
    for (const auto& e : events->events) {
      if (e.name == "fb_mobile_spent_credits") continue;
      out.push_back(e.name + " " + std::to_string(static_cast<int>(e.value)));
    }
    return out;
  }
  // An empty optional leaves the key as it is and does not remove it, so a test that needs it
  // absent must start from new preferences.
  void Store(std::optional<int> current, std::optional<int> total) {
    if (current) prefs->SetInt("CurrentScene", *current);
    if (total) prefs->SetInt("TotalFinishedScenes", *total);
  }
};

// A stored level is brought into 1 … 4 and written back: 9 loads level 4 and stores 4. With
// nothing stored level 1 loads and the key stays absent.
TEST_F(ProgressionTest, FirstSceneLoadsTheStoredLevelClamped) {
  const struct {
    std::optional<int> stored;
    int loaded;
    std::optional<int> written;
  } cases[] = {
      {std::nullopt, 1, std::nullopt},  // fresh install
      {3, 3, 3},
      {9, 4, 4},  // past the last level: the last one
      {5, 4, 4},  // the random phase restarts on the last level
      {0, 1, 1},
      {-3, 1, 1},
  };
  for (const auto& c : cases) {
    // A new store clears the key left by the row before. It must be installed again, since
    // assigning the member alone does not change what the engine uses.
    prefs = std::make_shared<engine::MemoryPreferences>();
    engine::Preferences::Use(prefs);
    events->events.clear();
    Store(c.stored, std::nullopt);
    LoadGame(0);
    Frames(2);
    EXPECT_EQ(Active(), 0) << "the start spans three frames";
    Frames(1);
    ASSERT_EQ(Active(), c.loaded) << c.stored.value_or(-99);
    EXPECT_EQ(prefs->HasKey("CurrentScene"), c.written.has_value());
    if (c.written) {
      EXPECT_EQ(prefs->GetInt("CurrentScene", 0), *c.written);
    }
    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
    // The first scene reports nothing; the level reports its start on its first frame.
    EXPECT_TRUE(Reports().empty());
    Frames(1);
    EXPECT_EQ(Reports(), std::vector<std::string>{"level_start " + std::to_string(c.loaded)});
  }
}

// The app events SDK is initialised on the first start; when it is already up it is only
// activated, so the count of inits stays at 1.
TEST_F(ProgressionTest, FirstSceneStartsTheSdks) {
  LoadGame(0);
  Frames(3);
  EXPECT_EQ(events->inits, 1);
  EXPECT_EQ(events->activations, 0);
  ASSERT_EQ(attribution->starts.size(), 1u);
  // This refers into the list of starts, so it is not used after the second load, which may append
  // to that list.
  const auto& config = attribution->starts[0];
  EXPECT_TRUE(engine::IsValidAppToken(config.appToken));
  EXPECT_EQ(config.environment, engine::AttributionEnvironment::Production);
  EXPECT_TRUE(config.allowSuppressLogLevel);
  EXPECT_EQ(config.logLevel, engine::AttributionLogLevel::Info);
  EXPECT_TRUE(config.sendInBackground);

  // An SDK that is already up is activated instead.
  events->SetInitialized(true);
  LoadGame(0);
  Frames(3);
  EXPECT_EQ(events->inits, 1);
  EXPECT_EQ(events->activations, 1);
}

// The stored level decides, not the active one: with level 1 active and 3 stored, a win reports 3
// and loads 3. Winning level 4 stores 5, one past the last, which marks the random phase. There a
// finish reports 5, but a replay is held to the last level and reports 4. Only wins raise the
// total from 7 to 8.
TEST_F(ProgressionTest, GoingOnAndReplaying) {
  enum Action { NextRandom, NextLast, Replay };
  const struct {
    const char* name;
    int active;
    int current;
    Action action;
    int loaded;  // 0: any level 1 … 4
    int currentAfter;
    int totalAfter;
    const char* report;
  } cases[] = {
      {"win level 2", 2, 2, NextRandom, 3, 3, 8, "level_finish 2"},
      {"win the last level", 4, 4, NextRandom, 0, 5, 8, "level_finish 4"},
      {"the last level, no random phase", 4, 4, NextLast, 4, 5, 8, "level_finish 4"},
      {"win in the random phase", 2, 5, NextRandom, 0, 5, 8, "level_finish 5"},
      {"from below the stored level", 1, 3, NextRandom, 3, 3, 8, "level_finish 3"},
      {"replay", 2, 2, Replay, 2, 2, 7, "level_restart 2"},
      {"replay in the random phase", 2, 5, Replay, 4, 4, 7, "level_restart 4"},
      {"replay of a level below the stored one", 1, 3, Replay, 3, 3, 7, "level_restart 3"},
  };
  for (const auto& c : cases) {
    Store(c.current, 7);
    LoadGame(c.active);
    Frames(1);
    // Drops the level_start report that the load has just produced.
    events->events.clear();
    switch (c.action) {
      case NextRandom:
        Progression().LoadNextScene(true);
        break;
      case NextLast:
        Progression().LoadNextScene(false);
        break;
      case Replay:
        Progression().ReloadScene();
        break;
    }
    // The report is sent during the call, while the new scene is active only after the next frame.
    EXPECT_EQ(Reports(), std::vector<std::string>{c.report}) << c.name;
    Frames(1);
    if (c.loaded) {
      EXPECT_EQ(Active(), c.loaded) << c.name;
    } else {
      EXPECT_GE(Active(), 1) << c.name;
      EXPECT_LE(Active(), 4) << c.name;
    }
    EXPECT_EQ(prefs->GetInt("CurrentScene", 0), c.currentAfter) << c.name;
    EXPECT_EQ(prefs->GetInt("TotalFinishedScenes", 0), c.totalAfter) << c.name;
  }
}

// If the draws are even and independent, 40 of them miss a given level with a chance of about 1 in
// 100,000. Each counts as a finished level, so the total goes from 1 to 41.
TEST_F(ProgressionTest, RandomPhaseDrawsEveryLevelAndKeepsCurrentScene) {
  Store(5, 1);
  LoadGame(4);
  std::set<int> seen;
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    Progression().LoadNextScene(true);
    Frames(1);
    seen.insert(Active());
    EXPECT_EQ(prefs->GetInt("CurrentScene", 0), 5);
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(prefs->GetInt("TotalFinishedScenes", 0), 41);
}

// Adding one to the largest int would overflow, which is undefined for signed integers, so the
// total has to stay where it is.
TEST_F(ProgressionTest, LevelNumberStopsAtTheLargestInt) {
  Store(2, std::numeric_limits<int>::max());
  LoadGame(2);
  Frames(1);
  Progression().LoadNextScene(true);
  EXPECT_EQ(prefs->GetInt("TotalFinishedScenes", 0), std::numeric_limits<int>::max());
}

}  // namespace
