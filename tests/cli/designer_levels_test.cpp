#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/run_shell.h"
#include "tests/support/scene_fixture.h"

// Levels a designer wrote from docs/levels.md alone, kept outside the assets folder the way a
// designer keeps a draft: validate must be the whole answer to "can a hand win this?". A clean
// level is won by the bot on every throw tried, and the same level with its goal raised out of
// reach is flagged by validate and never won.

namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(FC_SOURCE_DIR) / "tests/cli/fixtures/designer";

test::ShellResult Freezecatch(const std::string& args) {
  return test::RunShell(std::string(FREEZECATCH_BIN) + " " + args);
}

// Each run in a data folder of its own, so every run is a first start at level 1.
test::ShellResult BotPlays(const std::filesystem::path& level, int seed, const test::TempDir& dir) {
  const auto data = dir.path() / ("data_" + level.stem().string() + "_" + std::to_string(seed));
  return Freezecatch("play --headless --bot --levels 1 --seed " + std::to_string(seed) +
                     " --scene " + level.string() + " --data-dir " + data.string());
}

// The same level with its first goal lifted well above the character's reach.
std::string WithAGoalOutOfReach(const std::filesystem::path& level) {
  nlohmann::json scene = nlohmann::json::parse(test::ReadFile(level));
  for (auto& object : scene["objects"]) {
    if (object.value("prefab", "") == "prefabs/goal.json") {
      object["transform"]["position"][1] = 3.4;
      break;  // one goal is enough: a level with two balls is then lost, not won
    }
  }
  return scene.dump(1);
}

struct DesignerLevel {
  const char* file;
  const char* enemy;  // the thrower whose line the spoilt copy puts out of reach
};

constexpr DesignerLevel kLevels[] = {
    {"side_throw.json", "/Enemy"},       // thrown from the right across the screen
    {"two_flights.json", "/EnemyFast"},  // a 1.0 s and a 1.8 s flight, one hand each
    {"high_lob.json", "/Enemy"},         // a 2 s lob from high above
    {"beat_off_wall.json", "/Enemy"},    // beaten off beside a wall with a collider
};

TEST(DesignerLevels, ValidateAloneTellsWhetherAHandCanWin) {
  for (const DesignerLevel& level : kLevels) {
    SCOPED_TRACE(level.file);
    test::TempDir dir;
    const auto fair =
        dir.Write(std::string("drafts/") + level.file, test::ReadFile(kFixtures / level.file));

    const auto checked = Freezecatch("validate " + fair.string());
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("0 error(s), 0 warning(s)"), std::string::npos) << checked.output;
    for (const int seed : {1, 5, 9}) {
      const auto played = BotPlays(fair, seed, dir);
      EXPECT_EQ(played.status, 0) << "seed " << seed << "\n" << played.output;
      EXPECT_NE(played.output.find("Level 1 won"), std::string::npos) << "seed " << seed << "\n"
                                                                      << played.output;
    }

    const auto spoilt =
        dir.Write(std::string("drafts/spoilt_") + level.file, WithAGoalOutOfReach(fair));
    const auto flagged = Freezecatch("validate " + spoilt.string());
    EXPECT_NE(flagged.output.find(std::string("the line of '") + level.enemy + "' passes"),
              std::string::npos)
        << flagged.output;
    EXPECT_NE(flagged.output.find("beyond the arm's reach of 1.05"), std::string::npos)
        << flagged.output;
    EXPECT_NE(flagged.output.find("warnings: " + spoilt.string()), std::string::npos)
        << flagged.output;

    // One ball out of reach: no line can turn green, so CONTINUE never shows and the bot says
    // why it cannot go on; with a second ball caught, the first still reaches its goal.
    const auto played = BotPlays(spoilt, 1, dir);
    EXPECT_EQ(played.output.find("Level 1 won"), std::string::npos) << played.output;
    const bool lost = played.output.find("Level 1 lost") != std::string::npos;
    const bool stuck =
        played.output.find("stuck waiting for a hand that reaches the ring") != std::string::npos;
    EXPECT_TRUE(lost || stuck) << played.output;
    EXPECT_EQ(played.status, lost ? 0 : 1) << played.output;
  }
}

}  // namespace
