#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/engine/core/probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::SceneObject;
using test::Journal;
using test::Probe;

class Lifecycle : public test::SceneFixture {
 protected:
  Lifecycle() {
    test::RegisterProbes();
    Journal().clear();
  }
};

TEST_F(Lifecycle, WakesInHierarchyOrderAndStartsBeforeTheFirstUpdate) {
  LoadScene(R"({"objects": [
    {"name": "A", "components": [{"type": "Probe", "label": "A1"}, {"type": "Probe", "label": "A2"}],
     "children": [{"name": "A-child", "components": [{"type": "Probe", "label": "Ac"}]}]},
    {"name": "B", "components": [{"type": "Probe", "label": "B"}]}
  ]})");
  // Loading wakes; nothing has started or updated yet.
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"A1.Awake", "A1.OnEnable", "A2.Awake", "A2.OnEnable",
                                      "Ac.Awake", "Ac.OnEnable", "B.Awake", "B.OnEnable"}));
  Journal().clear();
  Frames(1);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"A1.Start", "A2.Start", "Ac.Start", "B.Start", "A1.Update",
                                      "A2.Update", "Ac.Update", "B.Update"}));
}

TEST_F(Lifecycle, InactiveObjectsWakeOnFirstActivationAndDisabledComponentsDoNotStart) {
  LoadScene(R"({"objects": [
    {"name": "Hidden", "active": false, "components": [{"type": "Probe", "label": "H"}],
     "children": [{"name": "Inner", "components": [{"type": "Probe", "label": "I"}]}]},
    {"name": "Off", "components": [{"type": "Probe", "label": "Off", "enabled": false}]}
  ]})");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Off.Awake"}));
  Frames(2);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Off.Awake"}));
  Journal().clear();
  Object("/Hidden").SetActive(true);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"H.Awake", "H.OnEnable", "I.Awake", "I.OnEnable"}));
  Object("/Off").GetComponent<Probe>()->SetEnabled(true);
  Journal().clear();
  Frames(1);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"H.Start", "I.Start", "Off.Start", "H.Update",
                                                 "I.Update", "Off.Update"}));
  // Deactivating a parent disables the subtree; reactivating enables without a second wake.
  Journal().clear();
  Object("/Hidden").SetActive(false);
  Object("/Hidden").SetActive(true);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"H.OnDisable", "I.OnDisable", "H.OnEnable", "I.OnEnable"}));
}

TEST_F(Lifecycle, ComponentsAddedAtRunTimeWakeInsideAddComponent) {
  LoadScene(R"({"objects": [{"name": "A"}]})");
  Frames(1);
  auto* probe = Object("/A").AddComponent<Probe>();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"probe.Awake", "probe.OnEnable"}));
  EXPECT_FALSE(probe->started());
  Frames(1);
  EXPECT_TRUE(probe->started());
  EXPECT_EQ(probe->updates, 1);
}

TEST_F(Lifecycle, DestructionTakesEffectAtTheEndOfTheFrameAndEmptiesRefs) {
  LoadScene(R"({"objects": [
    {"name": "Parent", "components": [{"type": "Probe", "label": "P"}],
     "children": [{"name": "Child", "components": [{"type": "Probe", "label": "C"}]}]}
  ]})");
  Frames(1);
  SceneObject& parent = Object("/Parent");
  engine::Ref<SceneObject> parentRef(&parent);
  engine::Ref<Probe> childProbe(Object("/Parent/Child").GetComponent<Probe>());
  Journal().clear();
  engine::Destroy(parent);
  // Still there until the frame ends.
  EXPECT_TRUE(parentRef);
  EXPECT_TRUE(childProbe);
  Frames(1);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childProbe);
  EXPECT_TRUE(childProbe.Expired());
  EXPECT_EQ(scene().Find("/Parent"), nullptr);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"P.OnDisable", "P.OnDestroy", "C.OnDisable", "C.OnDestroy"}));
}

TEST_F(Lifecycle, DestroyingOneComponentKeepsItsObject) {
  LoadScene(
      R"({"objects": [{"name": "A", "components": [{"type": "Probe"}, {"type": "Marker"}]}]})");
  SceneObject& a = Object("/A");
  engine::Destroy(*a.GetComponent<Probe>());
  Frames(1);
  EXPECT_EQ(a.GetComponent<Probe>(), nullptr);
  EXPECT_NE(a.GetComponent<test::Marker>(), nullptr);
}

TEST_F(Lifecycle, AnExceptionInACallbackIsLoggedWithAStackAndTheFrameGoesOn) {
  LoadScene(R"({"objects": [
    {"name": "Bad", "components": [{"type": "Probe", "label": "Bad", "throwInUpdate": true}]},
    {"name": "Good", "components": [{"type": "Probe", "label": "Good"}]}
  ]})");
  engine::LogCapture log;
  Frames(3);
  EXPECT_EQ(Object("/Good").GetComponent<Probe>()->updates, 3);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
  const auto records = log.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_NE(records[0].text.find("probe failure"), std::string::npos);
  EXPECT_NE(records[0].text.find("/Bad"), std::string::npos);
  // The stack trace follows the message on its own lines.
  EXPECT_NE(records[0].text.find('\n'), std::string::npos);
}

TEST_F(Lifecycle, QueriesFollowTheHierarchy) {
  LoadScene(R"({"objects": [
    {"name": "Root", "components": [{"type": "Marker", "value": 1}], "children": [
      {"name": "Off", "active": false, "components": [{"type": "Probe", "label": "off"}]},
      {"name": "On", "components": [{"type": "Probe", "label": "on"}]}
    ]}
  ]})");
  SceneObject& root = Object("/Root");
  EXPECT_EQ(root.GetComponentInChildren<Probe>()->label, "on");
  EXPECT_EQ(root.GetComponentInChildren<Probe>(true)->label, "off");
  std::vector<Probe*> all;
  root.GetComponentsInChildren(all, true);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(Object("/Root/On").GetComponentInParent<test::Marker>()->value, 1);
  EXPECT_EQ(engine::FindObjectsOfType<Probe>().size(), 1u);
  EXPECT_FALSE(Object("/Root/Off").activeInHierarchy());
}

TEST_F(Lifecycle, SceneLoadsAtTheEndOfTheFrameByBuildIndex) {
  LoadBuild(
      {R"({"name": "First", "objects": [{"name": "X", "components": [{"type": "Probe", "label": "first"}]}]})",
       R"({"name": "Second", "objects": [{"name": "Y", "components": [{"type": "Probe", "label": "second"}]}]})"});
  EXPECT_EQ(engine::SceneManager::sceneCountInBuildSettings(), 2);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().buildIndex(), 0);
  Frames(1);
  engine::Ref<Probe> old(Object("/X").GetComponent<Probe>());
  Journal().clear();
  engine::SceneManager::LoadScene(1);
  EXPECT_EQ(scene().name(), "First");  // not before the frame ends
  Frames(1);
  EXPECT_EQ(scene().name(), "Second");
  EXPECT_EQ(scene().buildIndex(), 1);
  EXPECT_FALSE(old);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"first.OnDisable", "first.OnDestroy",
                                                 "second.Awake", "second.OnEnable"}));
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

TEST_F(Lifecycle, InstantiateCopiesFieldsAndWakesTheCopy) {
  LoadScene(
      R"({"objects": [{"name": "Template", "components": [{"type": "Probe", "label": "T", "count": 7}],
                             "children": [{"name": "Part", "components": [{"type": "Marker", "value": 3}]}]}]})");
  Journal().clear();
  SceneObject& copy = engine::Instantiate(Object("/Template"));
  EXPECT_EQ(copy.GetComponent<Probe>()->count, 7);
  EXPECT_EQ(copy.node().GetChild(0)->sceneObject().GetComponent<test::Marker>()->value, 3);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"T.Awake", "T.OnEnable"}));
  Frames(1);
  EXPECT_EQ(engine::FindObjectsOfType<Probe>().size(), 2u);
}

}  // namespace
