#pragma once

// The bot's drags planned on screen: a ball's line as points a finger can follow.

#include <vector>

#include "engine/core/math.h"

namespace app::bot {

// Points along the line every `spacing` pixels, from its start to its end.
std::vector<engine::Vec2> Resample(const std::vector<engine::Vec2>& line, float spacing);

}  // namespace app::bot
