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

// Which hand goes to which line's ring: the pairing with the shortest way for the character's
// hands (a line without a ring counts from its start, a handle without a hand from itself).
std::vector<std::optional<std::size_t>> PairHands(const CatchView& view,
                                                  const std::vector<std::size_t>& lines);

// The hands to try for one line: the one nearest its ring first, then the others in order.
std::vector<std::size_t> HandsFor(const CatchView& view, std::size_t line);

}  // namespace app::bot
