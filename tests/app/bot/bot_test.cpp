// The whole meta loop through the real scenes, played by the bot through input only (taps, and in
// a real level the drag of a hand into each ball's path): what ends up in prefs.json,
// events.jsonl and haptics.jsonl, what the bot reports and what is on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/bot/report.h"
#include "engine/core/scene.h"
#include "engine/platform/preferences.h"
#include "engine/ui/graphic.h"
#include "gameplay/ball_controller.h"
#include "gameplay/prediction.h"
#include "tests/app/game_fixture.h"

namespace {

// A placeholder level offers WIN and FAIL and pays 20 for a win; a real level's finish pays
// nothing and a catch of every ball gives one light haptic.
bool IsPlaceholder(int buildIndex) {
  const auto scenes =
      engine::ReadBuildList(std::filesystem::path(FC_ASSETS_DIR) / "scenes" / "build.json");
  return test::ReadFile(std::filesystem::path(FC_ASSETS_DIR) / "scenes" / scenes.at(buildIndex))
             .find("placeholder_gameplay") != std::string::npos;
}
int PayOf(int buildIndex) {
  return IsPlaceholder(buildIndex) ? 20 : 0;
}

// What the game must have done, worked out from the progression rules alone. The random phase
// reports CurrentScene, not the level drawn, so the reports do not depend on the draws; the money
// and the haptics do, and are added up from the scenes the bot met.
struct Expected {
  int scenes = 0;  // the first scene and the levels
  std::optional<int> current, total;
  bool paid = false;
  std::vector<std::string> reports;  // "level_start 3"
  struct Line {
    int shown;
    std::optional<int> buildIndex;  // empty: drawn at random
    bool won;
  };
  std::vector<Line> lines;

  void Play(int levels, int loseEvery) {
    for (int i = 1; i <= levels; ++i) {
      int c = current.value_or(1);
      const int shown = total.value_or(1);
      const std::optional<int> index = c < scenes ? std::optional<int>(c) : std::nullopt;
      reports.push_back("level_start " + std::to_string(c));
      const bool lose = loseEvery > 0 && i % loseEvery == 0;
      if (lose) {
        if (c >= scenes) current = c = scenes - 1;
        reports.push_back("level_restart " + std::to_string(c));
      } else {
        total = total.value_or(1) + 1;
        reports.push_back("level_finish " + std::to_string(c));
        paid = true;
        if (c < scenes) current = c + 1;
      }
      lines.push_back({shown, index, !lose});
    }
    // The bot reports a level once the next one shows its start prompt.
    reports.push_back("level_start " + std::to_string(current.value_or(1)));
  }
};

class BotTest : public test::GameFixture {
 protected:
  std::vector<std::string> TextsOnScreen() {
    std::vector<std::string> out;
    for (const engine::Text* t : engine::FindObjectsOfType<engine::Text>()) {
      if (t->isActiveAndEnabled()) out.push_back(t->text);
    }
    return out;
  }

  // What the bot saw of a build of one scene, won once and then lost on purpose.
  struct WonThenLost {
    int code = 0;
    std::vector<std::string> report;         // the bot's report
    std::vector<std::size_t> linesAtFreeze;  // the balls' lines at each freeze
    std::vector<std::size_t> ballsLeft;      // balls no hand or body has met, at each result
    std::size_t haptics = 0;                 // lines of haptics.jsonl
    std::size_t balls = 0;                   // balls in the level as it starts
  };
  WonThenLost PlayWonThenLost(const std::filesystem::path& scene, std::uint64_t seed) {
    Restart({scene.string()}, seed);
    engine_->LoadFirstScene(0);
    WonThenLost seen;
    app::BotOptions bot{
        2, 2, [&](std::string_view moment) {
          if (moment == "freeze") {
            if (seen.linesAtFreeze.empty()) {
              seen.balls = engine::FindObjectsOfType<Project::Scripts::BallController>().size();
            }
            seen.linesAtFreeze.push_back(
                engine::FindObjectsOfType<Project::Scripts::Prediction>().size());
          }
          if (moment == "result") {
            seen.ballsLeft.push_back(
                engine::FindObjectsOfType<Project::Scripts::BallController>().size());
          }
        }};
    std::ostringstream out;
    seen.code = app::RunBot(*engine_, input_, bot, out);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) seen.report.push_back(line);
    const std::string haptics = test::ReadFile(dir_.path() / "haptics.jsonl");
    seen.haptics = static_cast<std::size_t>(std::count(haptics.begin(), haptics.end(), '\n'));
    return seen;
  }

  // The won level's line, the lost one's, and the summary.
  static void ExpectWonThenLost(const WonThenLost& seen, std::size_t balls,
                                const std::string& tag) {
    ASSERT_EQ(seen.code, 0) << tag;
    ASSERT_EQ(seen.report.size(), 3u) << tag;
    EXPECT_EQ(seen.report[0], "Level 1 won  +$0 (money $0) \u2014 next: level 2") << tag;
    EXPECT_EQ(seen.report[1], "Level 2 lost \u2014 replay level 2") << tag;
    EXPECT_EQ(seen.linesAtFreeze, (std::vector<std::size_t>{balls, balls})) << tag;
    EXPECT_EQ(seen.ballsLeft, (std::vector<std::size_t>{0, balls})) << tag;
    // One light tap for the won level, when its last ball met the character.
    EXPECT_EQ(seen.haptics, 1u) << tag;
  }
};

TEST_F(BotTest, PlaysTheMetaLoopThroughTheRandomPhase) {
  const int scenes = engine_->sceneCount();
  ASSERT_GE(scenes, 2);
  const struct {
    int levels;
    int loseEvery;
  } runs[] = {
      // Every level of the build won, then the last one lost and replayed.
      {scenes, scenes - 1},
      {9, 3},
      {12, 0},
  };
  for (const auto& run : runs) {
    UseFreshPreferences();
    engine_->LoadFirstScene(0);
    std::ostringstream out;
    std::vector<int> met;  // the build index of every level the bot played
    app::BotOptions options{run.levels, run.loseEvery, [&](std::string_view moment) {
                              if (moment == "start")
                                met.push_back(engine_->activeScene()->buildIndex());
                            }};
    ASSERT_EQ(app::RunBot(*engine_, input_, options, out), 0) << out.str();

    Expected expected;
    expected.scenes = scenes;
    expected.Play(run.levels, run.loseEvery);
    const std::string tag = std::to_string(run.levels) + "/" + std::to_string(run.loseEvery);
    ASSERT_EQ(met.size(), expected.lines.size()) << tag;

    // Every report is two events: the credits event first, then the named one.
    std::ifstream events(dir_.path() / "events.jsonl");
    std::vector<std::string> reports;
    for (std::string line; std::getline(events, line);) {
      const auto first = nlohmann::json::parse(line);
      ASSERT_TRUE(std::getline(events, line)) << tag;
      const auto second = nlohmann::json::parse(line);
      const int level = second["params"]["level"];
      EXPECT_EQ(first["event"], "fb_mobile_spent_credits") << tag;
      EXPECT_EQ(first["value"], 1.0) << tag;
      EXPECT_EQ(first["params"], nlohmann::json({{"level", level}})) << tag;
      EXPECT_EQ(second["value"], static_cast<double>(level)) << tag;
      EXPECT_TRUE(second["time"].is_string()) << tag;
      reports.push_back(second["event"].get<std::string>() + " " + std::to_string(level));
    }
    EXPECT_EQ(reports, expected.reports) << tag;

    // One line per level as the game reads, then the summary.
    std::istringstream lines(out.str());
    const std::regex wonShape(
        R"(Level (\d+) won  \+\$(\d+) \(money \$(\d+)\) — next: level (\d+))");
    const std::regex lostShape(R"(Level (\d+) lost — replay level (\d+))");
    int money = 0;
    std::size_t haptics = 0;
    for (std::size_t i = 0; i < expected.lines.size(); ++i) {
      const auto& want = expected.lines[i];
      if (want.buildIndex) {
        EXPECT_EQ(met[i], *want.buildIndex) << tag << " level " << i + 1;
      } else {
        EXPECT_GE(met[i], 1) << tag;
        EXPECT_LT(met[i], scenes) << tag;
      }
      std::string line;
      ASSERT_TRUE(std::getline(lines, line)) << tag;
      std::smatch m;
      if (want.won) {
        ASSERT_TRUE(std::regex_match(line, m, wonShape)) << line;
        money += PayOf(met[i]);
        haptics += IsPlaceholder(met[i]) ? 0 : 1;
        EXPECT_EQ(std::stoi(m[2]), PayOf(met[i])) << line;
        EXPECT_EQ(std::stoi(m[3]), money) << line;
        EXPECT_EQ(std::stoi(m[4]), want.shown + 1) << line;
      } else {
        ASSERT_TRUE(std::regex_match(line, m, lostShape)) << line;
        EXPECT_EQ(std::stoi(m[2]), want.shown) << line;
      }
      EXPECT_EQ(std::stoi(m[1]), want.shown) << line;
    }
    std::string summary;
    ASSERT_TRUE(std::getline(lines, summary)) << tag;
    int won = 0;
    for (const auto& l : expected.lines) won += l.won ? 1 : 0;
    const std::regex summaryShape(
        "Played " + std::to_string(run.levels) + " of " + std::to_string(run.levels) +
        " levels: " + std::to_string(won) + " won, " + std::to_string(run.levels - won) +
        " lost; money \\$" + std::to_string(money) +
        R"(; wall time [0-9.]+ s; \d+ game seconds, [0-9]+\.[0-9]{2} game seconds per wall second)");
    EXPECT_TRUE(std::regex_match(summary, summaryShape)) << summary;

    std::map<std::string, int> prefs;
    if (expected.current) prefs["CurrentScene"] = *expected.current;
    if (expected.total) prefs["TotalFinishedScenes"] = *expected.total;
    if (expected.paid && money > 0) prefs["PlayerMoney"] = money;
    EXPECT_EQ(engine::ParsePreferences(test::ReadFile(dir_.path() / "prefs.json"), "prefs.json"),
              prefs)
        << tag;

    // One light tap of the phone for every real level won, nothing for a loss.
    std::ifstream hapticFile(dir_.path() / "haptics.jsonl");
    std::size_t tapped = 0;
    for (std::string line; std::getline(hapticFile, line); ++tapped) {
      EXPECT_EQ(nlohmann::json::parse(line)["haptic"], "light_impact") << tag;
    }
    EXPECT_EQ(tapped, haptics) << tag;

    // The next level shows the progress a player now has.
    engine_->Run(2);
    const auto texts = TextsOnScreen();
    const auto shown = [&](const std::string& s) {
      return std::find(texts.begin(), texts.end(), s) != texts.end();
    };
    EXPECT_TRUE(shown("LEVEL " + std::to_string(expected.total.value_or(1)))) << tag;
    EXPECT_TRUE(shown(std::to_string(money))) << tag;
    EXPECT_TRUE(shown("TAP TO START")) << tag;
  }
}

}  // namespace

// Two enemies throw at once: the bot must block both lines, one handle each, whether the
// character catches the balls or beats them off; a planned loss leaves the balls to their goals.
TEST_F(BotTest, BlocksEveryLineOfTwoEnemies) {
  const std::filesystem::path fixtures =
      std::filesystem::path(FC_SOURCE_DIR) / "tests/app/fixtures";
  for (const char* scene : {"two_enemies.json", "two_enemies_beat_off.json"}) {
    for (const std::uint64_t seed : {1u, 4u, 9u}) {
      ExpectWonThenLost(PlayWonThenLost(fixtures / scene, seed), 2,
                        std::string(scene) + " seed " + std::to_string(seed));
    }
  }
}

// Every shipped level, its balls caught and beaten off, for a few seeds: the bot wins it by
// dragging and loses it by leaving the balls alone.
TEST_F(BotTest, WinsEveryShippedLevelCaughtAndBeatenOff) {
  const std::filesystem::path scenes = std::filesystem::path(FC_ASSETS_DIR) / "scenes";
  const auto build = engine::ReadBuildList(scenes / "build.json");
  ASSERT_GE(build.size(), 2u);
  for (std::size_t i = 1; i < build.size(); ++i) {
    auto level = nlohmann::json::parse(test::ReadFile(scenes / build[i]));
    nlohmann::json* logic = nullptr;
    for (auto& object : level["objects"]) {
      if (object.value("prefab", "") == "prefabs/level_logic.json") logic = &object;
    }
    ASSERT_TRUE(logic) << build[i] << ": no level logic to set the mode on";
    for (const bool catchBall : {true, false}) {
      (*logic)["overrides"][":StateController"]["CatchBall"] = catchBall;
      const auto file = dir_.path() / ((catchBall ? "catch_" : "beat_off_") +
                                       std::filesystem::path(build[i]).filename().string());
      std::ofstream(file) << level.dump();
      for (const std::uint64_t seed : {2u, 7u}) {
        const auto seen = PlayWonThenLost(file, seed);
        ExpectWonThenLost(seen, seen.balls,
                          file.filename().string() + " seed " + std::to_string(seed));
      }
    }
  }
}

// Pier's side throw passes by the right shoulder: a throw that grazed it was caught by the upper
// arm wherever the hand went, and the bot could not lose on purpose (seed 1 did not). Every throw
// leaves the arm room to get out of the way.
TEST_F(BotTest, LosesPierOnPurposeOnEveryThrow) {
  const auto pier = std::filesystem::path(FC_ASSETS_DIR) / "scenes" / "pier.json";
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    const auto seen = PlayWonThenLost(pier, seed);
    ExpectWonThenLost(seen, seen.balls, "pier seed " + std::to_string(seed));
  }
}

// A level reloaded while it is played (as `--watch` reloads it when a file it uses changes) is
// played again from its start prompt; the report names it once, then its result and the right
// next level.
TEST_F(BotTest, PlaysAReloadedLevelAgainAndReportsTheRightNextLevel) {
  const auto level = std::filesystem::path(FC_ASSETS_DIR) / "scenes" / "level_1.json";
  for (const char* when : {"start", "throw", "freeze", "green", "catch"}) {
    SCOPED_TRACE(when);
    Restart({level.string()}, 3);
    engine_->LoadFirstScene(0);
    bool reloaded = false;
    app::BotOptions options{1, 0, [&](std::string_view moment) {
                              if (reloaded || moment != when) return;
                              reloaded = true;
                              engine_->RequestSceneLoad(engine_->activeScene()->buildIndex());
                            }};
    std::ostringstream out;
    EXPECT_EQ(app::RunBot(*engine_, input_, options, out), 0) << out.str();
    std::istringstream lines(out.str());
    std::vector<std::string> report;
    for (std::string line; std::getline(lines, line);) report.push_back(line);
    ASSERT_GE(report.size(), 2u) << out.str();
    EXPECT_EQ(report.size(), 3u) << out.str();
    EXPECT_EQ(report[0], "bot: level 1 was reloaded (a file it uses changed): playing it again");
    EXPECT_EQ(report[1], "Level 1 won  +$0 (money $0) \u2014 next: level 2");
  }
}

// Progress and money at the ends of what a preference holds are reported as they are, with no
// arithmetic that leaves the int range on the way.
TEST_F(BotTest, ReportsLevelsAndMoneyAtTheEndsOfTheirRange) {
  UseFreshPreferences();
  engine::Preferences::SetInt("TotalFinishedScenes", std::numeric_limits<int>::max());
  engine::Preferences::SetInt("PlayerMoney", std::numeric_limits<int>::min());
  engine_->LoadFirstScene(0);
  std::ostringstream out;
  app::BotOptions options{1, 0, {}};
  ASSERT_EQ(app::RunBot(*engine_, input_, options, out), 0) << out.str();
  EXPECT_NE(out.str().find("Level 2147483647 won  +$"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("next: level 2147483647"), std::string::npos) << out.str();
  EXPECT_EQ(app::bot::Money(std::numeric_limits<int>::min()), "-$2147483648");
}
