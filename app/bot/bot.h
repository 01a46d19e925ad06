#pragma once

#include <functional>
#include <ostream>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace app {

// The moments a player would remember, in the order a level shows them; the bot names them to
// BotOptions::watch. "catch" is the frame the first ball meets the character (a watcher that
// wants the ball just before the hand keeps the frame before it).
inline constexpr std::string_view kBotMoments[] = {"start", "throw",   "freeze", "green",
                                                   "catch", "ragdoll", "result"};

struct BotOptions {
  int levels = 12;
  // Every K-th level is lost on purpose (0: never). In a real level the bot then lets the ball
  // pass: CONTINUE shows only once a line has turned green, so it drags a hand into a line and
  // back out of it before pressing CONTINUE.
  int loseEvery = 0;
  // Called after every frame the bot runs with an empty moment, and once more with a moment's
  // name (one of kBotMoments) on the frame it happens: "start" (the tap prompt), "throw" (the
  // ball a few frames out of the thrower's hand), "freeze" (lines and handles, before the press),
  // "green" (every line to block green, CONTINUE shown), "catch", "ragdoll" (the character well
  // into its fall), "result" (the result screen).
  std::function<void(std::string_view moment)> watch;
  // How far off the ring the bot aims a hand, in screen pixels: the spread of a normal error on
  // each axis, drawn from a stream seeded by the run's seed (0: on the ring).
  float noise = 0.0f;
  // When set, receives the number of levels won (for tools that tally runs).
  int* wonLevels = nullptr;
};

// Plays level after level through `input` only, running engine frames itself: taps at the buttons
// it sees; in a real level it drags, one handle per line, the character's hand (not the handle)
// onto the ring where each ball's line passes the hands' plane, as the camera shows them, so it
// wins only what a player could and loses a line out of the arm's reach. Prints one line per
// level as the game reads ("Level 3 won  +$20 (money $60) — next: level 4", "Level 4 lost — replay
// level 4") and a summary (levels won and lost, wall time, game seconds per wall second) to `out`.
// Returns a process exit code: 0 when every level was played, 1 when the game stopped offering what
// a player needs.
int RunBot(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
           std::ostream& out);

}  // namespace app
