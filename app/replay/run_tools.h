#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/game_setup.h"

namespace app {

// The developer tools a run may take: at most one of record and replay (the command line sees
// to that); watching goes with a plain run.
struct RunTools {
  std::optional<std::string> record;
  std::optional<std::string> replay;
  bool watch = false;
};

// Plays the game with the tools asked for.
int PlayWithTools(PlayOptions options, const RunTools& tools, std::ostream& out);

}  // namespace app
