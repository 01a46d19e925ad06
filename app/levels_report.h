#pragma once

// `freezecatch levels report`: every level of the build played by the bot at several aiming
// errors (its noise) over many seeds, one process per level on all cores; a table and a plot of
// the difficulty curve.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace engine {
class SceneLoader;
}

namespace CLI {
class App;
}

namespace app {

struct ReportOptions {
  int seeds = 50;
  std::string out = "levels-report";
  int jobs = 0;  // 0: one per core
  // Seeds whose first throw's winning area is measured (the slow part): -1 every seed, 0 none.
  int areaSeeds = -1;
  std::vector<float> errorsPx = {0.0f, 10.0f, 20.0f, 40.0f};
  // The error the levels are ordered by, and the curve the plot draws boldest.
  float curveErrorPx = 20.0f;
};

struct LevelFigures {
  std::string file;
  std::vector<int> wins;  // per error of ReportOptions::errorsPx
  int played = 0;         // seeds per error
  float flightTime = 0.0f;
  // The area of hand positions on screen (px² at 540×960) that turn the deciding line green at
  // the freeze, measured on an 8 px grid; the median over the seeds' first throws.
  float winningAreaPx2 = 0.0f;
};

// The grid the winning area is measured on, px at 540×960: the agreement sweep's.
inline constexpr float kAreaGridPx = 8.0f;

// The winning area of the first throw of `file` on this seed, px²: at its freeze each hand in
// turn is put on every point of a grid `gridPx` apart that it reaches (the agreement sweep); a
// line's area is the cells of the hand that turns it green on the most of them, the throw's the
// smallest of its lines' (the line that decides it). 0 when no freeze comes or a line has none.
// `first` is the build's first scene. The game's types must be registered.
float MeasureWinningArea(const std::shared_ptr<engine::SceneLoader>& loader,
                         const std::string& first, const std::string& file, std::uint64_t seed,
                         float gridPx = kAreaGridPx);

// Plays the levels of `buildList` from index 1 (index 0 is the first scene). Progress goes to
// `progress` as each level ends.
std::vector<LevelFigures> MeasureLevels(const std::vector<std::string>& buildList,
                                        const ReportOptions& options, std::ostream& progress);

// The table of the figures, Markdown.
std::string ReportTable(const std::vector<LevelFigures>& levels, const ReportOptions& options);

// The whole command: measures, prints the table, writes OUT/levels_report.md and
// OUT/difficulty.png; returns the exit code.
int LevelsReport(const ReportOptions& options, std::ostream& out);

// Adds `levels report` under the root command line.
void AddLevelsCommands(CLI::App& root);

}  // namespace app
