// On every shipped level, the line's colour tells what the screen shows: with a hand put on a
// grid of points over the screen, the line is green exactly when the character as drawn covers
// the ring on it, and a hand position that turns a line green meets that line's ball when the
// level plays on. The grid is 12 px; FC_AGREEMENT_GRID=8 measures every 8 px, and
// FC_AGREEMENT_PLAY_ALL=1 plays on from every green position.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/bot/agreement.h"
#include "gameplay/prediction.h"
#include "tests/app/game_fixture.h"

namespace {

// Pixels between two hand positions: on the farthest cameras a hand turns its line green over a
// disc a few 12 px cells across.
constexpr float kSpacing = 12.0f;
constexpr double kAgreement = 0.95;  // share of positions where colour and picture agree
constexpr std::uint64_t kSeed = 7;

float Spacing() {
  const char* grid = std::getenv("FC_AGREEMENT_GRID");
  const float px = grid ? std::strtof(grid, nullptr) : 0.0f;
  return px >= 1.0f ? px : kSpacing;
}
bool PlayAll() {
  const char* all = std::getenv("FC_AGREEMENT_PLAY_ALL");
  return all && std::string(all) == "1";
}
std::string Name(const std::string& scene) {
  return std::filesystem::path(scene).filename().string();
}

class AgreementTest : public test::GameFixture {
 protected:
  // The level loaded afresh and played to its freeze.
  void Freeze(const std::string& scene) {
    Restart({scene}, kSeed);
    engine_->LoadFirstScene(0);
    ASSERT_TRUE(app::bot::ReachFreeze(*engine_, input_)) << scene;
  }
};

// Per level: the grid's agreement, then the first and the last green position of its lines (or
// every one) played on, each from a freeze of its own with the other lines blocked. (A ray that
// looked past the next sphere once turned lines green beside the ball's path on snowfield and
// desert.)
TEST_F(AgreementTest, TheLineIsGreenWhereTheDrawnHandCoversTheRingAndThenCatches) {
  const auto scenes = ShippedBuildList();
  ASSERT_GE(scenes.size(), 9u);
  for (std::size_t s = 1; s < scenes.size(); ++s) {
    ASSERT_NO_FATAL_FAILURE(Freeze(scenes[s]));
    std::vector<app::bot::GreenSpot> greens;
    const app::bot::Agreement a = app::bot::MeasureAgreement(*engine_, Spacing(), &greens);
    EXPECT_GT(a.positions, 0) << scenes[s];
    EXPECT_GT(a.both, 0) << scenes[s] << ": no hand position covers the ring";
    EXPECT_GE(a.Share(), kAgreement) << scenes[s];

    std::vector<app::bot::GreenSpot> tried;
    if (PlayAll()) {
      tried = greens;
    } else if (!greens.empty()) {
      tried.push_back(greens.front());
      if (greens.size() > 1) tried.push_back(greens.back());
    }
    int judged = 0;
    int withoutCatch = 0;
    int coveredWithoutCatch = 0;  // of those, with the ring covered
    for (const auto& spot : tried) {
      ASSERT_NO_FATAL_FAILURE(Freeze(scenes[s]));
      const auto caught = app::bot::PlaysOnToCatch(*engine_, input_, spot);
      if (!caught) continue;  // another line no other hand blocks
      ++judged;
      withoutCatch += !*caught;
      coveredWithoutCatch += !*caught && spot.covered;
      EXPECT_TRUE(*caught) << scenes[s] << ": line " << spot.line << ", hand " << spot.handle
                           << " at (" << spot.target.x << ", " << spot.target.y << ", "
                           << spot.target.z << ")";
    }
    // Three lines and two hands: no green spot has every other line blocked by the other hand.
    if (engine::FindObjectsOfType<Project::Scripts::Prediction>().size() <= 2) {
      EXPECT_GT(judged, 0) << scenes[s];
    }
    std::printf(
        "%-15s %5d positions, agreement %5.1f %% (where either says yes: %5.1f %%; "
        "green %d, covered %d, both %d); played on %d green, %d without a catch (%d "
        "with the ring covered)\n",
        Name(scenes[s]).c_str(), a.positions, 100.0 * a.Share(), 100.0 * a.ShareWhereEither(),
        a.green, a.covered, a.both, judged, withoutCatch, coveredWithoutCatch);
  }
}

}  // namespace
