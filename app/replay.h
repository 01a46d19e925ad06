#pragma once

// The recordings' parts live in app/replay/: the file's format, what a run leaves to compare, the
// recorder, the replayer and its comparison, and the tools a run may take. This is their entry
// for the rest of the app.
#include "app/replay/recorder.h"          // IWYU pragma: export
#include "app/replay/recording_format.h"  // IWYU pragma: export
#include "app/replay/replayer.h"          // IWYU pragma: export
#include "app/replay/run_outcome.h"       // IWYU pragma: export
#include "app/replay/run_tools.h"         // IWYU pragma: export
