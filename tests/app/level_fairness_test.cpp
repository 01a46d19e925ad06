// `validate`'s judgement of whether a hand can win a level, on a level written outside the
// project: the sound level is clean, and each copy spoilt in one way is flagged with what to
// change.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "app/level_trial.h"
#include "engine/io/json_text.h"
#include "engine/io/scene_loader.h"
#include "gameplay/level_fairness.h"
#include "tests/support/scene_fixture.h"

namespace {

using nlohmann::json;

// Checks the fairness judgement by editing a shipped level as JSON, writing the result to a
// scratch folder and judging that file by its path. The spoilt copies and the wide goal both start
// from level_1.json, while the docs example is cut out of a Markdown page. The scene loader is
// rooted at the shipped assets, so a level saved elsewhere still finds its prefabs there.
// Component types are registered before a level is judged or played. The last test needs no level
// and checks only how numbers are worded.
const std::filesystem::path kAssets = FC_ASSETS_DIR;

// Returns a reference into the level, so an edit through it changes the level that is written out.
// The first match wins, objects without a prefab are passed over, and a prefab that isn't found
// throws instead of leaving a case unspoilt.
json& Instance(json& level, const std::string& prefab) {
  for (json& o : level["objects"]) {
    if (o.value("prefab", "") == prefab) return o;
  }
  throw std::runtime_error("no instance of " + prefab);
}

// A scene object written inline, without a prefab; size and position are JSON arrays of three
// numbers.
json Body(const std::string& name, float mass, json size, json at) {
  return {{"name", name},
          {"transform", {{"position", at}}},
          {"components",
           {{{"type", "RigidBody"}, {"mass", mass}}, {{"type", "BoxCollider"}, {"size", size}}}}};
}

TEST(LevelFairness, ASpoiltCopyOfAFairLevelSaysWhatToChange) {
  app::RegisterAllTypes();
  const json fair = engine::ParseJsonText(engine::ReadTextFile(kAssets / "scenes" / "level_1.json"),
                                          "level_1.json");
  const struct {
    const char* name;
    std::function<void(json&)> spoil;
    // Part of a warning's text, so measured numbers in the rest of the message don't matter.
    const char* says;  // empty: no warning at all
  } cases[] = {
      {"fair", [](json&) {}, ""},
      {"goal out of reach",
       [](json& l) {
         Instance(l, "prefabs/goal.json")["transform"]["position"] = {2.6, 1.6, -1.0};
       },
       "beyond the arm's reach of"},
      {"goal's collider moved",
       [](json& l) {
         // Only the collider moves, 3 up in the goal's own space; the goal's transform stays put.
         // The assignment replaces all overrides the instance had.
         Instance(l,
                  "prefabs/goal.json")["overrides"] = {{":BoxCollider", {{"center", {0, 3, 0}}}}};
       },
       "outside the goal's collider"},
      {"goal's collider disabled",
       [](json& l) {
         Instance(l, "prefabs/goal.json")["overrides"] = {{":BoxCollider", {{"enabled", false}}}};
       },
       "the goal's collider is disabled"},
      {"goal scaled to nothing",
       [](json& l) {
         Instance(l, "prefabs/goal.json")["transform"]["scale"] = {0, 0, 1};
       },
       "scaled to nothing"},
      {"empty IK target",
       [](json& l) {
         Instance(l, "prefabs/character.json")["overrides"] = {
             {"Targets/HandTarget.R/Handle:MovableOnMouse", {{"_ikObject", ""}}}};
       },
       "names the handle itself"},
      {"line through the body",
       [](json& l) {
         Instance(l, "prefabs/goal.json")["transform"]["position"] = {0.0, 1.1, -1.0};
       },
       "green before the player touches anything"},
      {"drag off the screen",
       [](json& l) {
         // The power is world units per screen width or height, so at 0.5 moving the hand one unit
         // would take a drag of two screens.
         Instance(l, "prefabs/level_logic.json")["overrides"] = {
             {":DragableHandler", {{"PowerToDrag", 0.5}}}};
       },
       "raise PowerToDrag from 0.5 to"},
      {"a body without mass",
       [](json& l) {
         l["objects"].push_back(Body("Crate", 0, {1, 1, 1}, {4, 0.5, 6}));
       },
       "mass 0.0 must be above 0"},
      {"a negative size",
       [](json& l) {
         l["objects"].push_back(Body("Crate", 5, {1, -1, 1}, {4, 0.5, 6}));
       },
       "a collider size below 0"},
      {"a heap of bodies inside each other",
       [](json& l) {
         // Every box gets the same position, so each one overlaps all the others.
         for (int i = 0; i < 100; ++i)
           l["objects"].push_back(Body("Crate", 5, {1, 1, 1}, {4, 0.5, 6}));
       },
       "100 bodies start inside each other"},
  };
  auto loader = std::make_shared<engine::SceneLoader>(kAssets);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // A fresh copy for each case, so that spoilings don't add up.
    json level = fair;
    c.spoil(level);
    const auto file = dir.Write("mine/level.json", level.dump(1));
    const auto report = app::JudgeLevel(loader, file.string());
    // Even a spoilt level must load without errors; its unfairness is reported as warnings.
    EXPECT_EQ(report.errors, std::vector<std::string>{});
    if (*c.says == '\0') {
      EXPECT_EQ(report.warnings, std::vector<std::string>{});
      continue;
    }
    bool found = false;
    // One fault may bring several warnings, so any one of them may carry the text.
    for (const auto& w : report.warnings) found = found || w.find(c.says) != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(report.warnings);
  }
}

// A throw at a corner of its random ranges can put the line beyond reach while every throw of
// the sampled seeds passes: validate plays the corners too and names the one that fails.
TEST(LevelFairness, ACornerOfTheThrowsRangesOutOfReachIsFlagged) {
  app::RegisterAllTypes();
  json level = engine::ParseJsonText(engine::ReadTextFile(kAssets / "scenes" / "level_1.json"),
                                     "level_1.json");
  // A goal wide to the right: its middle well within the right arm's reach, its far top
  // corner not.
  json& goal = Instance(level, "prefabs/goal.json")["transform"];
  goal["position"] = {1.0, 1.55, -1.0};
  // The scale gives the corner offsets expected below: the top-right corner lies at x 1.0 + 0.25 =
  // 1.25 and y 1.55 + 0.18 = 1.73.
  goal["scale"] = {0.25, 0.18, 1};
  auto loader = std::make_shared<engine::SceneLoader>(kAssets);
  test::TempDir dir;
  const auto file = dir.Write("mine/wide.json", level.dump(1)).string();
  // Each sampled seed must win without a warning, which leaves the corners as the source of the
  // one reported below.
  for (const std::uint64_t seed : app::kJudgeSeeds) {
    app::TrialOptions options;
    options.seed = seed;
    const auto trial = app::PlayTrial(loader, file, options);
    EXPECT_TRUE(trial.won) << "seed " << seed;
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(trial.warnings.empty()) << "seed " << seed << ": " << trial.warnings.front().text;
  }
  const auto report = app::JudgeLevel(loader, file);
  ASSERT_EQ(report.warnings.size(), 1u) << ::testing::PrintToString(report.warnings);
  const std::string& w = report.warnings.front();
  for (const char* says :
       {"the line of '/Enemy' passes ", "beyond the arm's reach of 1.05: move the goal",
        "at the corner of /Enemy's ranges: goal top-right (x +0.25, y +0.18 from its centre)"}) {
    EXPECT_NE(w.find(says), std::string::npos) << says << "\n in: " << w;
  }
}

// The level the docs walk a designer through is fair as written, from wherever it is saved.
TEST(LevelFairness, TheDocsWorkedExampleIsClean) {
  app::RegisterAllTypes();
  const std::string docs = engine::ReadTextFile(kAssets.parent_path() / "docs" / "levels.md");
  const auto from = docs.find("```json\n{\n \"name\": \"Harbour\"");
  ASSERT_NE(from, std::string::npos) << "the worked example's scene";
  // The search starts 7 characters on, past the opening fence and its "json", or it would find
  // that same fence again. The scene's text starts one further, after the newline.
  const auto to = docs.find("```", from + 7);
  test::TempDir dir;
  const auto file = dir.Write("harbour.json", docs.substr(from + 8, to - from - 8));
  const auto report =
      app::JudgeLevel(std::make_shared<engine::SceneLoader>(kAssets), file.string());
  EXPECT_EQ(report.errors, std::vector<std::string>{});
  EXPECT_EQ(report.warnings, std::vector<std::string>{});
}

TEST(LevelFairness, NumbersReadAsAPersonWritesThem) {
  const struct {
    float value;
    int decimals;
    const char* shown;
  } cases[] = {{1.0f, 2, "1.0"},    {0.45f, 2, "0.45"}, {1.2f, 1, "1.2"},  {12.0f, 1, "12.0"},
               {-0.001f, 2, "0.0"}, {539.6f, 0, "540"}, {0.05f, 2, "0.05"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Project::Scripts::Decimal(c.value, c.decimals), c.shown) << c.value;
  }
}

}  // namespace
