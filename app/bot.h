#pragma once

#include <functional>
#include <ostream>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace app {

struct BotOptions {
  int levels = 12;
  // Every K-th level is lost on purpose (0: never). In a real level the bot then lets the ball
  // pass: CONTINUE shows only once the line has turned green, so it drags the hand into the line
  // and back out of it before pressing CONTINUE.
  int loseEvery = 0;
  // Called after every frame the bot runs with an empty moment, and with a name when it sees
  // what a player would remember: "start" (the tap prompt), "freeze" (line and handles, before
  // the press), "green" (the hand in the ball's path), "result" (the result screen).
  std::function<void(std::string_view moment)> watch;
};

// Plays level after level through `input` only, running engine frames itself: taps at the buttons
// it sees; in a real level it drags the hand into the ball's line, as the camera shows them; prints
// one line per level ("level 3 (build index 3): won — money 60, next CurrentScene 4") and a summary
// to `out`. Returns a process exit code: 0 when every level was played, 1 when the game stopped
// offering what a player needs.
int RunBot(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
           std::ostream& out);

}  // namespace app
