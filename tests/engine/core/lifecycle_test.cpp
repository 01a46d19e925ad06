/*
 * Runs small JSON scenes through loading, activation, frames, exceptions and copying, and compares
 * the callbacks the probes wrote with the exact expected order. The probes share one journal, so a
 * test clears it wherever the entries of an earlier step would blur the next comparison. The
 * second half fills kept scene queries, changes the scene, and holds their answers against fresh
 * searches, with one table row for each kind of change. The last test repeats this with many
 * component kinds kept at the same time.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "engine/core/log.h"
#include "tests/engine/core/lifecycle_fixture.h"

namespace {

using engine::SceneObject;
using test::Journal;
using test::Probe;
using Lifecycle = test::LifecycleFixture;

TEST_F(Lifecycle, WakesInHierarchyOrderAndStartsBeforeTheFirstUpdate) {
  // Ac sits below A, so it is expected before B: the order is depth-first, not level by level.
  // Awake and OnEnable come as a pair for each component, before the next component wakes.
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
  // Start and Update are two separate passes. All four Starts come before A1.Update, so an Update
  // may rely on the other components of the scene having started.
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
  // Off wakes because its object is active, and only its OnEnable is held back by the disabled
  // component. Inner is not marked inactive itself, yet stays silent because its parent is.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Off.Awake"}));
  // Frames alone must change nothing: a disabled component gets neither Start nor Update, and a
  // hidden one still does not wake.
  Frames(2);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Off.Awake"}));
  Journal().clear();
  // The journal is read with no frame in between, so waking has to happen inside SetActive, parent
  // before child.
  Object("/Hidden").SetActive(true);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"H.Awake", "H.OnEnable", "I.Awake", "I.OnEnable"}));
  // Clearing after the enable keeps its own entries out of the comparison, which is about the next
  // frame only. Off was enabled last and also stands last in the scene, so the expected order fits
  // both.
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
  // A has no components, so the journal is still empty here and needs no clearing. The label
  // "probe" is the one a probe has when no scene data sets it.
  auto* probe = Object("/A").AddComponent<Probe>();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"probe.Awake", "probe.OnEnable"}));
  // Waking is immediate but Start waits for the next frame, which then also gives the first
  // Update: after one frame the probe is started and has updates equal to 1.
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
  // The capture has to exist before the frames run, since the errors are logged during them.
  engine::LogCapture log;
  Frames(3);
  // Bad stands before Good, so an exception that ended the frame would leave Good with fewer than
  // 3 updates. Three errors in three frames also show that a throwing component goes on being
  // updated.
  EXPECT_EQ(Object("/Good").GetComponent<Probe>()->updates, 3);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
  const auto records = log.Records();
  // An ASSERT, because the lines below index the first record and must not run on an empty list.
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
  // Off comes first among the children, so the two searches differ only by the flag: without it
  // the inactive object is passed over and "on" is found, with it "off" is the first match.
  EXPECT_EQ(root.GetComponentInChildren<Probe>()->label, "on");
  EXPECT_EQ(root.GetComponentInChildren<Probe>(true)->label, "off");
  std::vector<Probe*> all;
  root.GetComponentsInChildren(all, true);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(Object("/Root/On").GetComponentInParent<test::Marker>()->value, 1);
  // Of the two probes only the one under On counts, as this search leaves out inactive objects.
  EXPECT_EQ(engine::FindObjectsOfType<Probe>().size(), 1u);
  EXPECT_FALSE(Object("/Root/Off").activeInHierarchy());
}

TEST_F(Lifecycle, InstantiateCopiesFieldsAndWakesTheCopy) {
  LoadScene(
      R"({"objects": [{"name": "Template", "components": [{"type": "Probe", "label": "T", "count": 7}],
                             "children": [{"name": "Part", "components": [{"type": "Marker", "value": 3}]}]}]})");
  Journal().clear();
  // The copy has the same label as the template, so only the clearing above tells their entries
  // apart. A single Awake and OnEnable pair means the copy woke once and the template not again.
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
// The change is a plain function pointer taking the fixture, which is why KeptQuery is declared
// ahead of its definition. Lambdas fit only as long as they capture nothing.
struct QueryCase {
  const char* name;
  void (*change)(KeptQuery& f);
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages.
void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.name;
}

// The names are made public here because the table's lambdas are not members of the fixture and
// reach it only through a reference.
class KeptQuery : public Lifecycle, public ::testing::WithParamInterface<QueryCase> {
 public:
  using Lifecycle::engine;
  using Lifecycle::LoadScene;
  using Lifecycle::Object;
  using Lifecycle::scene;
};

// A probe of another class: a search for probes finds it too.
class LoudProbe : public Probe {};

// Keeps order and duplicates, so a comparison of labels catches a wrong order or a missing copy as
// well as a wrong component.
std::vector<std::string> Labels(const std::vector<Probe*>& probes) {
  std::vector<std::string> labels;
  for (const Probe* p : probes) labels.push_back(p->label);
  return labels;
}
std::vector<int> Values(const std::vector<test::Marker*>& markers) {
  std::vector<int> values;
  for (const test::Marker* m : markers) values.push_back(m->value);
  return values;
}

// "Holder" holds no probe itself, only below it: what moves it moves a probe.
constexpr const char* kQueryScene = R"({"objects": [
  {"name": "Root", "components": [{"type": "Probe", "label": "R"}], "children": [
    {"name": "A", "components": [{"type": "Probe", "label": "A"}]},
    {"name": "B", "components": [{"type": "Probe", "label": "B"}]},
    {"name": "Off", "active": false, "components": [{"type": "Probe", "label": "off"}]}]},
  {"name": "Holder", "components": [{"type": "Marker", "value": 1}], "children": [
    {"name": "Deep", "components": [{"type": "Probe", "label": "deep"}]}]},
  {"name": "Plain"}
]})";

// Two searches of different kinds are kept: a change to one kind must neither leave the other
// stale nor, when it touches both, be missed by either.
TEST_P(KeptQuery, AnswersAsAFreshSearchAfterAChange) {
  LoadScene(kQueryScene);
  Frames(1);
  engine::SceneQuery<Probe> query;
  engine::SceneQuery<test::Marker> markers;
  // These first calls fill both queries before the change. Without them the queries would search
  // for the first time afterwards, and a stale answer could not show. "off" is missing because its
  // object is inactive.
  ASSERT_EQ(Labels(query.Active(&scene())), (std::vector<std::string>{"R", "A", "B", "deep"}));
  ASSERT_EQ(Values(markers.Active(&scene())), (std::vector<int>{1}));
  GetParam().change(*this);
  // Asks for the active scene anew, since some rows replace the scene the queries were filled
  // from.
  EXPECT_EQ(Labels(query.Active(engine().activeScene())),
            Labels(engine::FindObjectsOfType<Probe>()));
  EXPECT_EQ(Values(markers.Active(engine().activeScene())),
            Values(engine::FindObjectsOfType<test::Marker>()));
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
                    // The step lets a frame pass before the comparison, so the row checks the
                    // scene once the object is gone.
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
                    // A stays active itself but loses its place in the answer through its new
                    // parent, leaving R, B, deep.
                    f.Object("/Root/A").node().SetParent(&f.Object("/Root/Off").node());
                  }},
        QueryCase{"Reordered", [](KeptQuery& f) { f.Object("/Root/B").node().SetSiblingIndex(0); }},
        QueryCase{"Activated", [](KeptQuery& f) { f.Object("/Root/Off").SetActive(true); }},
        QueryCase{"Deactivated", [](KeptQuery& f) { f.Object("/Root/A").SetActive(false); }},
        QueryCase{"AnotherScene",
                  [](KeptQuery& f) {
                    engine::Scene& next = f.engine().CreateEmptyScene("Next");
                    next.CreateObject("Only").AddComponent<Probe>()->label = "only";
                  }},
        // The next scene may well stand where the old one stood.
        QueryCase{"SceneLoadedInstead",
                  [](KeptQuery& f) {
                    // A query that compared scene addresses alone could take the new scene for the
                    // old one and return destroyed components. The marker goes from 1 to 4, so
                    // both queries have to notice.
                    f.LoadScene(R"({"objects": [{"name": "Only", "components": [
                      {"type": "Probe", "label": "only"}, {"type": "Marker", "value": 4}]}]})");
                  }},
        QueryCase{"AncestorReordered",
                  [](KeptQuery& f) { f.Object("/Holder").node().SetSiblingIndex(0); }},
        QueryCase{"AncestorMoved",
                  [](KeptQuery& f) {
                    // Only Holder is moved, yet the probe below it changes place: R, A, B, deep
                    // becomes R, A, deep, B.
                    f.Object("/Holder").node().SetParent(&f.Object("/Root/A").node());
                  }},
        QueryCase{"AncestorDestroyed",
                  [](KeptQuery& f) {
                    engine::Destroy(f.Object("/Holder"));
                    f.engine().Step();
                  }},
        QueryCase{"SubtreeCopied",
                  [](KeptQuery& f) {
                    // The copy brings a probe and a marker at once, so "deep" is expected twice
                    // and the marker values are 1, 1.
                    engine::Instantiate(f.Object("/Holder"), &f.Object("/Root/A").node());
                  }},
        QueryCase{
            "SubclassAdded",
            [](KeptQuery& f) { f.Object("/Plain").AddComponent<LoudProbe>()->label = "loud"; }},
        // Changes that touch no probe, then one that does.
        QueryCase{"OtherKindFirst",
                  [](KeptQuery& f) {
                    // The first three changes concern no probe, and the last one must still be
                    // noticed after them. Plain now leads the roots, so "late" comes before R.
                    f.Object("/Plain").AddComponent<test::Marker>()->value = 2;
                    f.Object("/Plain").node().SetSiblingIndex(0);
                    f.Object("/Plain").SetTag("Other");
                    f.Object("/Plain").AddComponent<Probe>()->label = "late";
                  }},
        QueryCase{
            "ChildOfNewObject",
            [](KeptQuery& f) {
              // The marker arrives on a child, then moves with its parent to the front, giving 3,
              // 1 instead of 1.
              engine::SceneObject& parent = f.scene().CreateObject("Parent");
              f.scene().CreateObject("Child", &parent.node()).AddComponent<test::Marker>()->value =
                  3;
              parent.node().SetSiblingIndex(0);
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each N is a distinct type and so a component kind of its own.
template <int N>
class Numbered : public engine::Component {};

// All queries are filled while the scene holds none of these kinds, then one component of each is
// added. A query that missed its addition would still report 0 instead of 1.
template <int... N>
void AddEveryKindUnderKeptSearches(engine::Scene& scene, std::integer_sequence<int, N...>) {
  std::tuple<engine::SceneQuery<Numbered<N>>...> queries;
  (std::get<N>(queries).Active(&scene), ...);
  (scene.CreateObject("Numbered").AddComponent<Numbered<N>>(), ...);
  const std::vector<std::size_t> found{std::get<N>(queries).Active(&scene).size()...};
  EXPECT_EQ(found, std::vector<std::size_t>(sizeof...(N), 1u));
}

// A scene watches a few kinds of component for its kept searches; the searches of kinds past
// that room still answer right, against the scene's whole structure.
TEST_F(Lifecycle, KeptSearchesOfMoreKindsThanASceneWatchesStayRight) {
  LoadScene(R"({"objects": []})");
  AddEveryKindUnderKeptSearches(scene(), std::make_integer_sequence<int, 24>{});
}

}  // namespace
