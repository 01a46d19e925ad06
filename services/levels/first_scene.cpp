#include "services/levels/first_scene.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/app_events.h"
#include "engine/platform/attribution.h"
#include "engine/platform/haptics.h"
#include "services/levels/scene_progression.h"

#ifndef FC_ATTRIBUTION_APP_TOKEN
#error "FC_ATTRIBUTION_APP_TOKEN must be set by the build (see services/CMakeLists.txt)"
#endif

#include "services/utils/require.h"

namespace Template::Scripts::FirstScene {

const char* FirstScene::AppToken() {
  return FC_ATTRIBUTION_APP_TOKEN;
}

void FirstScene::Start() {
  StartRoutine(StartRoutine_internal());
}

// Made at the end of the first frame, the scene's load, after its starting state is taken (which
// they so do not change): the SDKs' instances, the object that carries the attribution SDK's
// component, and what their lines and a level's first haptic take, so that the start a frame
// later, and play, allocate nothing for them. No file is opened yet.
void FirstScene::LateUpdate() {
  if (std::exchange(_prepared, true)) return;
  engine::AppEvents::Sdk();
  engine::Attribution::Prepare();
  engine::Haptics::Prepare();
  sceneObject().scene().CreateObject("Attribution").AddComponent<engine::AttributionSdkComponent>();
}

engine::Routine FirstScene::StartRoutine_internal() {
  co_await engine::NextFrame{};

  auto& appEvents = engine::AppEvents::Sdk();
  if (appEvents.IsInitialized()) {
    appEvents.ActivateApp();
  } else {
    appEvents.Init();
  }

  engine::AttributionConfig config(AppToken(), engine::AttributionEnvironment::Production, true);
  config.SetLogLevel(engine::AttributionLogLevel::Info);
  config.SetSendInBackground(true);
  engine::Attribution::Sdk().Start(config);

  co_await engine::NextFrame{};

  engine::Application::SetTargetFrameRate(60);
  Utils::Require(_sceneProgression, "FirstScene: the SceneProgression of the system object")
      .LoadNextSceneFromFirstScene();
}

}  // namespace Template::Scripts::FirstScene
