#pragma once

#include "framework/di/injected_mono.h"
#include "services/analytics/analytics.h"

#include "services/utils/require.h"

namespace Template::Scripts::Levels {

// Owns the player's progress (the level to play and the level number shown) and every scene
// change. Build index 0 is the first scene; 1 … n−1 are the levels, played in order and at random
// after the last one. Every read goes to the preferences; nothing is cached here.
class SceneProgression : public DI::InjectedMono {
 public:
  static constexpr const char* CurrentSceneKey = "CurrentScene";
  static constexpr const char* TotalFinishedScenesKey = "TotalFinishedScenes";

  // The build index of the level to play; n once the last level has been passed.
  static int CurrentScene();
  static void SetCurrentScene(int value);
  // The level number shown to the player; only grows.
  static int TotalFinishedScenes();
  static void SetTotalFinishedScenes(int value);

  // Loads the stored level, clamped to 1 … n−1.
  void LoadNextSceneFromFirstScene();
  // Counts a finished level and loads the next one; after the last, a random level when
  // `isFinalRandom`, otherwise the last level again.
  void LoadNextScene(bool isFinalRandom);
  // Reports a restart and loads the stored level again.
  void ReloadScene();

  void OnSyncAfterStart() override;

 private:
  Analytics::AnalyticsHandler& Analytics() {
    return Utils::Require(_analytics,
                          "SceneProgression: the AnalyticsHandler of the system object");
  }

  DI::In<Analytics::AnalyticsHandler> _analytics{this};
};

}  // namespace Template::Scripts::Levels
