// The bot plays as a player could: the character's hand, not the handle, ends on the ring of
// every line it blocks, and its aiming error draws from a stream of its own, so the game throws
// the same balls whatever the noise, and a noisy run repeats itself for one seed.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "engine/render/camera.h"
#include "gameplay/handle_look.h"
#include "gameplay/prediction.h"
#include "tests/app/game_fixture.h"

namespace {

// Pixels between a ring and the hand's picture that count as on it: the bot's aim and a frame's
// settling of the arm.
constexpr float kOnRing = 6.0f;

class BotAimTest : public test::GameFixture {
 protected:
  struct Played {
    std::vector<std::string> lines;     // the report, the summary line without its timings
    std::vector<engine::Vec3> spheres;  // every line's spheres at the first freeze
    std::vector<float> ringToHand;      // per line at CONTINUE: the nearest hand's distance
  };
  Played Play(const std::string& scene, std::uint64_t seed, float noise, int levels = 1) {
    Restart({scene}, seed);
    engine_->LoadFirstScene(0);
    Played seen;
    app::BotOptions bot;
    bot.levels = levels;
    bot.noise = noise;
    bot.watch = [&](std::string_view moment) {
      if (moment == "freeze" && seen.spheres.empty()) {
        for (const auto* line : engine::FindObjectsOfType<Project::Scripts::Prediction>()) {
          for (const auto& sphere : line->_predictionObjects) {
            if (sphere) seen.spheres.push_back(sphere->node().position());
          }
        }
      }
      if (moment != "green" || !seen.ringToHand.empty()) return;
      const engine::Camera* camera = engine::Camera::main();
      ASSERT_NE(camera, nullptr);
      const auto onScreen = [&](const engine::Vec3& p) {
        const engine::Vec3 s = camera->WorldToScreenPoint(p);
        return engine::Vec2(s.x, s.y);
      };
      for (const auto* line : engine::FindObjectsOfType<Project::Scripts::Prediction>()) {
        const auto ring = line->MarkerPoint();
        if (!ring) continue;
        float nearest = std::numeric_limits<float>::infinity();
        for (const auto* look : engine::FindObjectsOfType<Project::Scripts::HandleLook>()) {
          if (const engine::Node* hand = look->_hand.Get()) {
            nearest = std::min(nearest, glm::distance(onScreen(hand->position()), onScreen(*ring)));
          }
        }
        seen.ringToHand.push_back(nearest);
      }
    };
    std::ostringstream out;
    EXPECT_EQ(app::RunBot(*engine_, input_, bot, out), 0) << scene << "\n" << out.str();
    std::istringstream report(out.str());
    for (std::string line; std::getline(report, line);) {
      seen.lines.push_back(line.substr(0, line.find("; wall time")));
    }
    return seen;
  }
};

TEST_F(BotAimTest, TheHandEndsOnTheRingOfEveryLineOnEveryLevel) {
  const auto scenes = ShippedBuildList();
  for (std::size_t s = 1; s < scenes.size(); ++s) {
    const Played seen = Play(scenes[s], 3, 0.0f);
    ASSERT_FALSE(seen.lines.empty()) << scenes[s];
    EXPECT_EQ(seen.lines.front().rfind("Level 1 won", 0), 0u) << scenes[s];
    ASSERT_FALSE(seen.ringToHand.empty()) << scenes[s];
    for (const float d : seen.ringToHand) EXPECT_LE(d, kOnRing) << scenes[s];
  }
}

TEST_F(BotAimTest, NoiseChangesTheAimButNotTheGamesDraws) {
  const std::string scene = ShippedBuildList().at(2);
  const Played exact = Play(scene, 5, 0.0f, 4);
  const Played noisy = Play(scene, 5, 40.0f, 4);
  const Played again = Play(scene, 5, 40.0f, 4);
  ASSERT_FALSE(exact.spheres.empty());
  // The first throw is the game's alone: the same line whatever the bot's aim.
  EXPECT_EQ(noisy.spheres, exact.spheres);
  // One seed, one noisy run.
  EXPECT_EQ(again.lines, noisy.lines);
  EXPECT_EQ(again.ringToHand, noisy.ringToHand);
  // On the ring without noise, off it by some of the 40 px with.
  ASSERT_FALSE(noisy.ringToHand.empty());
  EXPECT_LE(exact.ringToHand.front(), kOnRing);
  EXPECT_GT(noisy.ringToHand.front(), kOnRing);
}

}  // namespace
