#pragma once

// `freezecatch levels report`: every level of the build played by the bot at several aiming
// errors (its noise) over many seeds, one process per level on all cores; a table and a plot of
// the difficulty curve.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace app {

struct ReportOptions {
  int seeds = 50;
  std::string out = "levels-report";
  int jobs = 0;  // 0: one per core
  std::vector<float> errorsPx = {0.0f, 10.0f, 20.0f, 40.0f};
  // The error the levels are ordered by, and the curve the plot draws boldest.
  float curveErrorPx = 20.0f;
};

struct LevelFigures {
  std::string file;
  std::vector<int> wins;  // per error of ReportOptions::errorsPx
  int played = 0;         // seeds per error
  float flightTime = 0.0f;
  // The area of hand positions on screen (px² at 540×960) that win, taken as a disc round the
  // ring: the one whose share of the bot's normal aiming errors is the share that won.
  float winningAreaPx2 = 0.0f;
};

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
