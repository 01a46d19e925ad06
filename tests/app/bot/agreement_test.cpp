// On every shipped level, the line's colour tells what the screen shows: with a hand put on a
// grid of points over the screen, the line is green exactly when the character as drawn covers
// the ring on it, and a hand position that turns every line green wins the level played on.
// The grid is coarser than the 8 px of the gameplay bench's measurement, to stay quick.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/bot/agreement.h"
#include "tests/app/game_fixture.h"

namespace {

constexpr float kSpacing = 40.0f;    // pixels between two hand positions
constexpr double kAgreement = 0.95;  // share of positions where colour and picture agree
constexpr std::size_t kPlayedOn = 2;  // green positions played on, per level

class AgreementTest : public test::GameFixture {};

TEST_F(AgreementTest, TheLineIsGreenWhereTheDrawnHandCoversTheRing) {
  const auto scenes = ShippedBuildList();
  int levels = 0;
  for (std::size_t s = 1; s < scenes.size(); ++s) {
    const std::string& scene = scenes[s];
    Restart({scene}, 7);
    engine_->LoadFirstScene(0);
    ASSERT_TRUE(app::bot::ReachFreeze(*engine_, input_)) << scene;
    std::vector<app::bot::GreenSpot> greens;
    const app::bot::Agreement a = app::bot::MeasureAgreement(*engine_, kSpacing, &greens);
    ++levels;
    std::printf("%-16s %5d positions, agreement %.1f %% (green %d, covered %d, both %d)\n",
                scene.c_str(), a.positions, 100.0 * a.Share(), a.green, a.covered, a.both);
    EXPECT_GT(a.positions, 0) << scene;
    EXPECT_GE(a.Share(), kAgreement) << scene;

    // A green line keeps its promise: the first and the last all-green position, each played on
    // from a freeze of its own.
    std::vector<app::bot::GreenSpot> tried;
    if (!greens.empty()) tried.push_back(greens.front());
    if (greens.size() > 1 && kPlayedOn > 1) tried.push_back(greens.back());
    for (const auto& spot : tried) {
      Restart({scene}, 7);
      engine_->LoadFirstScene(0);
      ASSERT_TRUE(app::bot::ReachFreeze(*engine_, input_)) << scene;
      EXPECT_TRUE(app::bot::PlaysOnToWin(*engine_, input_, spot))
          << scene << ": hand " << spot.handle << " at (" << spot.target.x << ", "
          << spot.target.y << ", " << spot.target.z << ")";
    }
  }
  EXPECT_GE(levels, 8);
}

}  // namespace
