#pragma once

#include <ostream>

#include "app/bot/bot.h"

namespace app {

// Lets the bot play in a window on the display, at the game's frame rate, so a person can watch
// it; closing the window stops the run. Returns the bot's exit code, or 1 when no window opens.
int RunBotInWindow(engine::Engine& engine, engine::ScriptedInput& input, const BotOptions& options,
                   std::ostream& out);

}  // namespace app
