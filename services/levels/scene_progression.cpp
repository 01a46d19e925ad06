/*
 * Keeps the player's progress in the preferences and chooses which scene to load from it. The
 * stored index moves forward as levels are finished and is compared with the number of scenes in
 * the build before a load. Finishes, restarts and starts are reported to analytics along the way.
 */
#include "services/levels/scene_progression.h"

#include <limits>

#include "engine/core/engine.h"
#include "engine/platform/preferences.h"

#include "services/utils/require.h"

namespace Template::Scripts::Levels {

int SceneProgression::CurrentScene() {
  // With nothing stored, play starts at build index 1, the first level.
  return engine::Preferences::GetInt(CurrentSceneKey, 1);
}

void SceneProgression::SetCurrentScene(int value) {
  engine::Preferences::SetInt(CurrentSceneKey, value);
}

int SceneProgression::TotalFinishedScenes() {
  return engine::Preferences::GetInt(TotalFinishedScenesKey, 1);
}

void SceneProgression::SetTotalFinishedScenes(int value) {
  engine::Preferences::SetInt(TotalFinishedScenesKey, value);
}

void SceneProgression::LoadNextSceneFromFirstScene() {
  const int n = engine::SceneManager::sceneCountInBuildSettings();
  // With five scenes, a stored 7 becomes 4 and a stored 0 becomes 1; the corrected index is
  // written back.
  if (CurrentScene() >= n) SetCurrentScene(n - 1);
  if (CurrentScene() <= 0) SetCurrentScene(1);
  engine::SceneManager::LoadScene(CurrentScene());
}

void SceneProgression::LoadNextScene(bool isFinalRandom) {
  const int n = engine::SceneManager::sceneCountInBuildSettings();
  // The level number stops at the largest int rather than wrapping to a negative number.
  const int finished = TotalFinishedScenes();
  SetTotalFinishedScenes(finished == std::numeric_limits<int>::max() ? finished : finished + 1);
  // Reported before the stored index advances, so the event names the index held while the level
  // was played.
  Analytics().LevelFinish(CurrentScene());

  const int afterActive = engine::SceneManager::GetActiveScene().buildIndex() + 1;
  // The index only moves forward here. With five scenes, finishing level 4 stores 5, which is no
  // scene in the build and selects the branches below; finishing level 2 later leaves the 5 in
  // place.
  if (CurrentScene() < afterActive) SetCurrentScene(afterActive);

  if (CurrentScene() < n) {
    engine::SceneManager::LoadScene(CurrentScene());
  } else if (isFinalRandom && n > 1) {
    // A build of the start scene alone (a sample played by itself) has no level to pick from.
    engine::SceneManager::LoadScene(engine::Random::Range(1, n));
  } else {
    engine::SceneManager::LoadScene(n - 1);
  }
}

void SceneProgression::ReloadScene() {
  const int n = engine::SceneManager::sceneCountInBuildSettings();
  // An index of n, left after the last level, is lowered first so that the report and the load use
  // the same valid level.
  if (CurrentScene() >= n) SetCurrentScene(n - 1);
  Analytics().LevelRestart(CurrentScene());
  engine::SceneManager::LoadScene(CurrentScene());
}

void SceneProgression::OnSyncAfterStart() {
  // Build index 0 is the start scene, which is not reported as a level.
  if (engine::SceneManager::GetActiveScene().buildIndex() > 0) {
    Analytics().LevelStart(CurrentScene());
  }
}

}  // namespace Template::Scripts::Levels
