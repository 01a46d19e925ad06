// On every shipped level, the line's colour tells what the screen shows: with a hand put on a
// grid of points over the screen, the line is green exactly when the character as drawn covers
// the ring on it, and a hand position that turns every line green wins the level played on.
// The grid is coarse to stay quick; FC_AGREEMENT_GRID=8 measures every 8 px, and
// FC_AGREEMENT_PLAY_ALL=1 plays on from every all-green position (green positions that end
// without a catch are counted and fail the test).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/bot/agreement.h"
#include "tests/app/game_fixture.h"

namespace {

constexpr float kSpacing = 40.0f;    // pixels between two hand positions
constexpr double kAgreement = 0.95;  // share of positions where colour and picture agree

float Spacing() {
  const char* grid = std::getenv("FC_AGREEMENT_GRID");
  const float px = grid ? std::strtof(grid, nullptr) : 0.0f;
  return px >= 1.0f ? px : kSpacing;
}
bool PlayAll() {
  const char* all = std::getenv("FC_AGREEMENT_PLAY_ALL");
  return all && std::string(all) == "1";
}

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
    const app::bot::Agreement a = app::bot::MeasureAgreement(*engine_, Spacing(), &greens);
    ++levels;

    // A green line keeps its promise: the first and the last all-green position (or every one),
    // each played on from a freeze of its own.
    std::vector<app::bot::GreenSpot> tried;
    if (PlayAll()) {
      tried = greens;
    } else if (!greens.empty()) {
      tried.push_back(greens.front());
      if (greens.size() > 1) tried.push_back(greens.back());
    }
    int withoutCatch = 0;
    for (const auto& spot : tried) {
      Restart({scene}, 7);
      engine_->LoadFirstScene(0);
      ASSERT_TRUE(app::bot::ReachFreeze(*engine_, input_)) << scene;
      const bool won = app::bot::PlaysOnToWin(*engine_, input_, spot);
      withoutCatch += !won;
      EXPECT_TRUE(won) << scene << ": hand " << spot.handle << " at (" << spot.target.x << ", "
                       << spot.target.y << ", " << spot.target.z << ")";
    }
    const std::string name = std::filesystem::path(scene).filename().string();
    std::printf(
        "%-15s %5d positions, agreement %5.1f %% (where either: %5.1f %%; green %d, covered %d, "
        "both %d); all-green positions %zu, played on %zu, without a catch %d\n",
        name.c_str(), a.positions, 100.0 * a.Share(), 100.0 * a.ShareWhereEither(), a.green,
        a.covered, a.both, greens.size(), tried.size(), withoutCatch);
    EXPECT_GT(a.positions, 0) << name;
    EXPECT_GE(a.Share(), kAgreement) << name;
  }
  EXPECT_GE(levels, 8);
}

}  // namespace
