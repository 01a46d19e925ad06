#pragma once

// A level played once, headless, by a finger that drags each hand onto its ball's line and
// presses CONTINUE: how `validate` and the levels test judge whether a hand can win a level.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "engine/io/scene_loader.h"
#include "gameplay/level_fairness.h"

namespace app {

// The throws a level is judged over: its random ranges sampled the same way on every run.
inline constexpr std::uint64_t kJudgeSeeds[] = {1, 2, 3, 11, 29};

// The ends of a throw's random ranges, in the order the enemy draws them: the goal's x and y
// (AreaHit::GetScaleRandom), then TrajectoryYRandom, then TrajectoryXRandom. A corner is a bit
// set of them: a set bit takes the range's second end (the goal's right or top edge, the
// range's `y`), a clear bit its first. The line's distance from a shoulder is largest at one of
// these corners, as the path moves evenly with each draw.
enum CornerEnd : unsigned {
  kGoalX = 1u << 0,
  kGoalY = 1u << 1,
  kTrajectoryY = 1u << 2,
  kTrajectoryX = 1u << 3,
};
inline constexpr unsigned kCornerCount = 16;

struct TrialOptions {
  std::uint64_t seed = 1;
  // When set, every enemy's first throw takes this corner of its ranges instead of drawing
  // within them (the draws still happen, so whatever draws after them is unchanged).
  std::optional<unsigned> corner;
};

struct TrialOutcome {
  bool frozen = false;  // the pause came with every ball in flight
  bool won = false;
  float flightTime = 0.0f;  // the longest flight, game seconds
  std::vector<Project::Scripts::Finding> warnings;
};

// The game-wide stand-ins of a headless game that keeps nothing: preferences in memory, files
// in a scratch folder; put back empty when it goes.
class TrialWorld {
 public:
  TrialWorld();
  ~TrialWorld();
  TrialWorld(const TrialWorld&) = delete;
  TrialWorld& operator=(const TrialWorld&) = delete;

 private:
  ScratchFolder scratch_{"freezecatch-trial"};
};

// Plays `file` (a path as the caller names it) in a headless game of its own: fixed step,
// seeded, progress in memory. The game's types must be registered (RegisterAllTypes).
TrialOutcome PlayTrial(const std::shared_ptr<engine::SceneLoader>& loader, const std::string& file,
                       const TrialOptions& options);

// Everything `validate` says of a level: the loader's errors and warnings, then, when it loads
// and is safe to play, the warnings of a play over kJudgeSeeds and over every corner of the
// throws' random ranges (each kind once, from the throw where it is worst; a corner's warning
// says which corner).
engine::SceneLoader::Report JudgeLevel(const std::shared_ptr<engine::SceneLoader>& loader,
                                       const std::string& file);

}  // namespace app
