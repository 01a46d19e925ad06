#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/bot/bot.h"

namespace app {

// Pictures of the bot's run as the game draws it: one PNG per named moment of every level.
struct BotScreens {
  std::filesystem::path dir;
  std::vector<std::string> moments;  // names of kBotMoments
};

// "start,freeze,result" → the moments, or the reason the list is wrong (an unknown name, an
// empty list).
std::optional<std::string> ParseBotMoments(const std::string& list,
                                           std::vector<std::string>& moments);

// Lets the bot play in an offscreen window of the game's screen size and writes
// DIR/level<N>-<moment>.png at each asked moment of the N-th level it plays. Returns the bot's
// exit code, or 1 when the window or a picture could not be made.
int RunBotWithScreens(engine::Engine& engine, engine::ScriptedInput& input,
                      const BotOptions& options, const BotScreens& screens, std::ostream& out);

}  // namespace app
