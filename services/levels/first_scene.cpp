/*
 * Runs the start-up sequence as a routine: it brings up the app-events and attribution SDKs, sets
 * the frame rate and hands over to SceneProgression. The two waits split the work over frames, and
 * the scene change comes last, after both SDKs have been called.
 */
#include "services/levels/first_scene.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/app_events.h"
#include "engine/platform/attribution.h"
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

engine::Routine FirstScene::StartRoutine_internal() {
  co_await engine::NextFrame{};

  auto& appEvents = engine::AppEvents::Sdk();
  // An SDK that is already initialised is only activated; otherwise it is initialised here,
  // without a separate activation call.
  if (appEvents.IsInitialized()) {
    appEvents.ActivateApp();
  } else {
    appEvents.Init();
  }

  engine::AttributionConfig config(AppToken(), engine::AttributionEnvironment::Production, true);
  config.SetLogLevel(engine::AttributionLogLevel::Info);
  config.SetSendInBackground(true);
  // The attribution object and its component are in the scene before Start is called with the
  // finished configuration.
  engine::SceneObject& sdkObject = sceneObject().scene().CreateObject("Attribution");
  sdkObject.AddComponent<engine::AttributionSdkComponent>();
  engine::Attribution::Sdk().Start(config);

  co_await engine::NextFrame{};

  engine::Application::SetTargetFrameRate(60);
  Utils::Require(_sceneProgression, "FirstScene: the SceneProgression of the system object")
      .LoadNextSceneFromFirstScene();
}

}  // namespace Template::Scripts::FirstScene
