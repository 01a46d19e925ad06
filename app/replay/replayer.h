#pragma once

// The --replay tool: a recording played back and held against what it recorded.

#include <filesystem>
#include <ostream>

#include "app/game_setup.h"

namespace app {

// Plays a recording back (headless, or in a window when `options` allows one) in a scratch data
// folder; returns 0 when the run ends as recorded, 1 when it parted from it (said on stderr).
int ReplayRecording(PlayOptions options, const std::filesystem::path& file, std::ostream& out);

}  // namespace app
