/*
 * Checks that a scene requested by build index replaces the current one only when the frame ends,
 * and that a scene that fails to load leaves the current one running. Both tests give LoadBuild
 * two JSON scenes, request index 1, then run a frame so the request takes effect.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/engine/core/lifecycle_fixture.h"

namespace {

using test::Journal;
using test::Probe;
using Lifecycle = test::LifecycleFixture;

TEST_F(Lifecycle, SceneLoadsAtTheEndOfTheFrameByBuildIndex) {
  LoadBuild(
      {R"({"name": "First", "objects": [{"name": "X", "components": [{"type": "Probe", "label": "first"}]}]})",
       R"({"name": "Second", "objects": [{"name": "Y", "components": [{"type": "Probe", "label": "second"}]}]})"});
  EXPECT_EQ(engine::SceneManager::sceneCountInBuildSettings(), 2);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().buildIndex(), 0);
  Frames(1);
  // This Ref tests false once its component is destroyed, which proves the old scene is gone.
  engine::Ref<Probe> old(Object("/X").GetComponent<Probe>());
  // Drops what the first scene logged while starting, so the journal holds only the switch.
  Journal().clear();
  engine::SceneManager::LoadScene(1);
  EXPECT_EQ(scene().name(), "First");  // not before the frame ends
  Frames(1);
  EXPECT_EQ(scene().name(), "Second");
  EXPECT_EQ(scene().buildIndex(), 1);
  EXPECT_FALSE(old);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"first.OnDisable", "first.OnDestroy",
                                                 "second.Awake", "second.OnEnable"}));
  // With two scenes only 0 and 1 are valid; a bad index throws at the call, not at the frame's
  // end.
  EXPECT_THROW(engine::SceneManager::LoadScene(2), std::out_of_range);
  EXPECT_THROW(engine::SceneManager::LoadScene(-1), std::out_of_range);
}

TEST_F(Lifecycle, ABrokenSceneFileKeepsTheCurrentSceneAndSaysWhy) {
  LoadBuild({R"({"name": "First", "objects": []})",
             R"({"objects": [{"name": "Y", "components": [{"type": "Nope"}]}]})"});
  engine::LogCapture log;
  engine::SceneManager::LoadScene(1);
  Frames(1);
  EXPECT_EQ(scene().name(), "First");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "unknown component type 'Nope'"));
}

}  // namespace
