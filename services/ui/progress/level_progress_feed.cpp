#include "services/ui/progress/level_progress_feed.h"

#include <algorithm>
#include <limits>

#include "engine/core/engine.h"
#include "services/levels/scene_progression.h"
#include "services/utils/require.h"

namespace Template::Scripts::UI::Progress {

UiProgressData LevelProgressFeed::Progress(int currentScene, int levels, int shownLevel) {
  UiProgressData data;
  data.IsActiveView = levels > 0;
  data.ProgressProc = levels > 0 ? static_cast<float>(std::clamp(currentScene, 1, levels)) /
                                       static_cast<float>(levels)
                                 : 0.0f;
  data.CurrentLevel = shownLevel;
  // The shown level comes from prefs.json or a recording's header, so it can be the largest int;
  // the next one then stays there, as the progression's own count does.
  data.NextLevel = shownLevel == std::numeric_limits<int>::max() ? shownLevel : shownLevel + 1;
  return data;
}

void LevelProgressFeed::OnSyncStart() {
  // The level count leaves out one scene of the build.
  Utils::Require(_view, "LevelProgressFeed: its _view")
      .SignalOnEvent(Progress(Levels::SceneProgression::CurrentScene(),
                              engine::Engine::Current().sceneCount() - 1,
                              Levels::SceneProgression::TotalFinishedScenes()));
}

}  // namespace Template::Scripts::UI::Progress
