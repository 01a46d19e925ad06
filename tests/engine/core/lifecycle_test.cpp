#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/engine/core/lifecycle_fixture.h"

namespace {

using engine::SceneObject;
using test::Journal;
using test::Probe;
using Lifecycle = test::LifecycleFixture;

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

// A scene query kept from frame to frame answers as a fresh search after every kind of change
// to the scene, so it never hands out a component that is gone or misses one that came.
class KeptQuery;
struct QueryCase {
  const char* name;
  void (*change)(KeptQuery& f);
};

void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.name;
}

class KeptQuery : public Lifecycle, public ::testing::WithParamInterface<QueryCase> {
 public:
  using Lifecycle::engine;
  using Lifecycle::Object;
  using Lifecycle::scene;
};

std::vector<std::string> Labels(const std::vector<Probe*>& probes) {
  std::vector<std::string> labels;
  for (const Probe* p : probes) labels.push_back(p->label);
  return labels;
}

constexpr const char* kQueryScene = R"({"objects": [
  {"name": "Root", "components": [{"type": "Probe", "label": "R"}], "children": [
    {"name": "A", "components": [{"type": "Probe", "label": "A"}]},
    {"name": "B", "components": [{"type": "Probe", "label": "B"}]},
    {"name": "Off", "active": false, "components": [{"type": "Probe", "label": "off"}]}]}
]})";

TEST_P(KeptQuery, AnswersAsAFreshSearchAfterAChange) {
  LoadScene(kQueryScene);
  Frames(1);
  engine::SceneQuery<Probe> query;
  ASSERT_EQ(Labels(query.Active(&scene())), (std::vector<std::string>{"R", "A", "B"}));
  GetParam().change(*this);
  EXPECT_EQ(Labels(query.Active(engine().activeScene())),
            Labels(engine::FindObjectsOfType<Probe>()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptQuery,
    ::testing::Values(
        QueryCase{"NewObject",
                  [](KeptQuery& f) {
                    f.scene().CreateObject("New").AddComponent<Probe>()->label = "new";
                  }},
        QueryCase{"NewComponent",
                  [](KeptQuery& f) { f.Object("/Root/A").AddComponent<Probe>()->label = "A2"; }},
        QueryCase{"DestroyedObject",
                  [](KeptQuery& f) {
                    engine::Destroy(f.Object("/Root/A"));
                    f.engine().Step();
                  }},
        QueryCase{"DestroyedComponent",
                  [](KeptQuery& f) {
                    engine::Destroy(*f.Object("/Root/B").GetComponent<Probe>());
                    f.engine().Step();
                  }},
        QueryCase{"MovedUnderAnInactiveObject",
                  [](KeptQuery& f) {
                    f.Object("/Root/A").node().SetParent(&f.Object("/Root/Off").node());
                  }},
        QueryCase{"Reordered", [](KeptQuery& f) { f.Object("/Root/B").node().SetSiblingIndex(0); }},
        QueryCase{"Activated", [](KeptQuery& f) { f.Object("/Root/Off").SetActive(true); }},
        QueryCase{"Deactivated", [](KeptQuery& f) { f.Object("/Root/A").SetActive(false); }},
        QueryCase{"AnotherScene",
                  [](KeptQuery& f) {
                    engine::Scene& next = f.engine().CreateEmptyScene("Next");
                    next.CreateObject("Only").AddComponent<Probe>()->label = "only";
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
