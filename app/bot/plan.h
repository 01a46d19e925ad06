#pragma once

// The bot's drags planned on screen: the way a finger sweeps a hand along a ball's line.

#include <vector>

#include "engine/core/math.h"

namespace app::bot {

// Points along the line every `spacing` pixels, from its start to its end.
std::vector<engine::Vec2> Resample(const std::vector<engine::Vec2>& line, float spacing);

// The way a finger sweeps a hand along a line until it blocks it: first to the point of the line
// nearest the hand, then on towards the line's end, then back past the nearest point to its start.
// Wherever the hand's depth meets the ball's flight, that place's picture lies on the line's
// picture, so the sweep passes it.
std::vector<engine::Vec2> SweepAlong(const std::vector<engine::Vec2>& line, engine::Vec2 from,
                                     engine::Vec2 screen);

}  // namespace app::bot
