#pragma once

#include <ostream>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace app {

struct BotOptions {
  int levels = 12;
  int loseEvery = 0;  // 0 = never lose
};

// Plays level after level through `input` only (taps at the screen positions of the buttons it
// sees), running engine frames itself; prints one line per level ("level 3 (build index 3): won
// — money 60, next CurrentScene 4") and a summary to `out`. Returns a process exit code: 0 when
// every level was played, 1 when the game stopped offering what a player needs.
int RunBot(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
           std::ostream& out);

}  // namespace app
