// The whole meta loop through the real scenes, played by the bot through input only (taps, and in
// the first level the drag of a hand into the ball's path): what ends up in prefs.json and
// events.jsonl, what the bot reports and what is on screen.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot.h"
#include "engine/platform/preferences.h"
#include "engine/ui/graphic.h"
#include "tests/app/game_fixture.h"

namespace {

constexpr int kScenes = 5;  // the first scene and levels 1 … 4

// A won level pays what its finish sends: nothing in the real level, 20 in the placeholders.
int PayOf(int buildIndex) {
  return buildIndex == 1 ? 0 : 20;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the game must have done, worked out from the progression rules alone. The random phase
// reports CurrentScene, not the level drawn, so the reports do not depend on the draws; the money
// does, and is added up from the levels the bot reports.
struct Expected {
  std::optional<int> current, total;
  bool paid = false;
  std::vector<std::string> reports;  // "level_start 3"
  struct Line {
    int shown;
    std::optional<int> buildIndex;  // empty: drawn at random
    bool won;
    int currentAfter;
  };
  std::vector<Line> lines;

  void Play(int levels, int loseEvery) {
    for (int i = 1; i <= levels; ++i) {
      int c = current.value_or(1);
      const int shown = total.value_or(1);
      const std::optional<int> index = c < kScenes ? std::optional<int>(c) : std::nullopt;
      reports.push_back("level_start " + std::to_string(c));
      const bool lose = loseEvery > 0 && i % loseEvery == 0;
      if (lose) {
        if (c >= kScenes) current = c = kScenes - 1;
        reports.push_back("level_restart " + std::to_string(c));
      } else {
        total = total.value_or(1) + 1;
        reports.push_back("level_finish " + std::to_string(c));
        paid = true;
        if (c < kScenes) current = c + 1;
      }
      lines.push_back({shown, index, !lose, current.value_or(1)});
    }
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
};

TEST_F(BotTest, PlaysTheMetaLoopThroughTheRandomPhase) {
  ASSERT_EQ(engine_->sceneCount(), kScenes);
  const struct {
    int levels;
    int loseEvery;
  } runs[] = {{9, 3}, {12, 0}};
  for (const auto& run : runs) {
    UseFreshPreferences();
    engine_->LoadFirstScene(0);
    std::ostringstream out;
    ASSERT_EQ(app::RunBot(*engine_, input_, {run.levels, run.loseEvery, {}}, out), 0) << out.str();

    Expected expected;
    expected.Play(run.levels, run.loseEvery);
    const std::string tag = std::to_string(run.levels) + "/" + std::to_string(run.loseEvery);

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

    // One line per level, then the summary.
    std::istringstream lines(out.str());
    const std::regex shape(
        R"(level (\d+) \(build index (\d+)\): (won|lost) — money (\d+), next CurrentScene (\d+))");
    int money = 0;
    for (const auto& want : expected.lines) {
      std::string line;
      ASSERT_TRUE(std::getline(lines, line)) << tag;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
      EXPECT_EQ(std::stoi(m[1]), want.shown) << line;
      if (want.buildIndex) {
        EXPECT_EQ(std::stoi(m[2]), *want.buildIndex) << line;
      } else {
        EXPECT_GE(std::stoi(m[2]), 1) << line;
        EXPECT_LT(std::stoi(m[2]), kScenes) << line;
      }
      EXPECT_EQ(m[3] == "won", want.won) << line;
      if (want.won) money += PayOf(std::stoi(m[2]));
      EXPECT_EQ(std::stoi(m[4]), money) << line;
      EXPECT_EQ(std::stoi(m[5]), want.currentAfter) << line;
    }
    std::string summary;
    ASSERT_TRUE(std::getline(lines, summary)) << tag;
    EXPECT_NE(summary.find(std::to_string(run.levels) + " of " + std::to_string(run.levels)),
              std::string::npos)
        << summary;

    std::map<std::string, int> prefs;
    if (expected.current) prefs["CurrentScene"] = *expected.current;
    if (expected.total) prefs["TotalFinishedScenes"] = *expected.total;
    if (expected.paid) prefs["PlayerMoney"] = money;
    EXPECT_EQ(engine::ParsePreferences(ReadFile(dir_.path() / "prefs.json"), "prefs.json"), prefs)
        << tag;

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
