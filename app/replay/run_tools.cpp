/*
 * Runs the game under the chosen tools: a replay takes over the whole run, while recording and
 * watching join Play as hooks.
 */
#include "app/replay/run_tools.h"

#include <utility>

#include "app/replay/recorder.h"
#include "app/replay/replayer.h"
#include "app/watch.h"

namespace app {

int PlayWithTools(PlayOptions options, const RunTools& tools, std::ostream& out) {
  if (tools.replay) return ReplayRecording(std::move(options), *tools.replay, out);
  // Declared here to outlive Play, which gets only their addresses.
  std::optional<RecordHook> record;
  WatchHook watch;
  if (tools.record) options.hooks.push_back(&record.emplace(*tools.record, out));
  if (tools.watch) options.hooks.push_back(&watch);
  return Play(options, out);
}

}  // namespace app
