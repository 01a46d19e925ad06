#pragma once

// Whether the line's colour tells the truth a player reads off the screen: with the hand put on
// every point of a grid, is the line green exactly when the character as drawn covers the ring,
// and does a green line end in a catch when the level plays on.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace app::bot {

// Counts over hand positions and lines: each position a hand reaches, for each line with a ring.
struct Agreement {
  int positions = 0;
  int agree = 0;    // green exactly when the ring is covered
  int green = 0;    // the line green
  int covered = 0;  // the ring covered by the drawn character
  int both = 0;
  double Share() const { return positions ? static_cast<double>(agree) / positions : 1.0; }
  // The same over the positions where either says yes: the grid's empty corners left out.
  double ShareWhereEither() const {
    const int either = green + covered - both;
    return either ? static_cast<double>(both) / either : 1.0;
  }
};

// A hand position that turned a line green: the handle's index among the shown handles, the
// line's among the shown lines, and where the hand's target was put.
struct GreenSpot {
  std::size_t handle = 0;
  std::size_t line = 0;
  engine::Vec3 target{0.0f};
  bool covered = false;  // the drawn character covers the line's ring there
};

// Taps the start prompt of the loaded level and runs frames until the freeze shows the drag
// handles and the IK has taken the arms over. False when the level never gets there.
bool ReachFreeze(engine::Engine& engine, engine::ScriptedInput& input);

// At the freeze: each hand in turn (the others at rest) is put on every point `spacing` pixels
// apart on screen that it reaches, in the plane the hands move in. The hands go back to rest
// after. Each line a position turned green is added to `greens` when given.
Agreement MeasureAgreement(engine::Engine& engine, float spacing,
                           std::vector<GreenSpot>* greens = nullptr);

// At the freeze: puts the hand on the spot (and another hand on the ring of every other line),
// presses CONTINUE and plays the level on. True when the character met the ball of the spot's
// line: the green line kept its promise of a catch. Empty when there is nothing to judge: a line
// that no other hand blocks.
std::optional<bool> PlaysOnToCatch(engine::Engine& engine, engine::ScriptedInput& input,
                                   const GreenSpot& spot);

}  // namespace app::bot
