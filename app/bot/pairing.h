#pragma once

// Which of the drag handles the bot sends to which ball's line.

#include <cstddef>
#include <optional>
#include <vector>

#include "app/bot/eyes.h"

namespace app::bot {

// Which handle blocks which line: the pairing with the shortest way for the hands, each handle
// used once. Lines beyond the handles get none.
std::vector<std::optional<std::size_t>> PairHandles(const CatchView& view,
                                                    const std::vector<std::size_t>& lines);

}  // namespace app::bot
