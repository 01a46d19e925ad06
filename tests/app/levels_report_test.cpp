// The difficulty report's winning area: measured on the freeze's grid of hand positions, a whole
// number of cells where a hand turns the deciding line green, none when no hand reaches it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/game_setup.h"
#include "app/levels_report.h"
#include "engine/io/json_text.h"
#include "engine/io/scene_loader.h"
#include "tests/support/scene_fixture.h"

namespace {

using nlohmann::json;

const std::filesystem::path kAssets = FC_ASSETS_DIR;

TEST(LevelsReport, WinningAreaCountsTheGreenCellsOfTheDecidingLine) {
  app::RegisterAllTypes();
  auto loader = std::make_shared<engine::SceneLoader>(kAssets);
  const std::string first = (kAssets / "scenes" / "first.json").string();
  const std::string level1 = (kAssets / "scenes" / "level_1.json").string();
  constexpr float kGrid = 32.0f;  // the full report's 8 px grid takes 16 times as long
  const float area = app::MeasureWinningArea(loader, first, level1, 1, kGrid);
  EXPECT_GT(area, 0.0f);
  EXPECT_EQ(std::fmod(area, kGrid * kGrid), 0.0f) << area;

  json far = engine::ParseJsonText(engine::ReadTextFile(level1), "level_1.json");
  for (json& o : far["objects"]) {
    if (o.value("prefab", "") == "prefabs/goal.json") {
      o["transform"]["position"] = {2.6, 1.6, -1.0};  // beyond the right arm's reach
    }
  }
  test::TempDir dir;
  const auto file = dir.Write("mine/far.json", far.dump(1));
  EXPECT_EQ(app::MeasureWinningArea(loader, first, file.string(), 1, kGrid), 0.0f);
}

}  // namespace
