/*
 * Checks when components wake, start, update and die, and what the scene's queries answer while
 * objects come and go. Probe components write entries such as "A1.Awake" to one shared journal, so
 * a typical test clears it, makes a change, runs some frames and compares the exact list of calls.
 * Loading and activation act at once, while destruction and scene changes wait for the end of a
 * frame, so many tests look both before and after Frames(1). Two table-driven suites follow the
 * single tests: one makes dying objects change the scene from their own callbacks, the other
 * compares a kept query with a fresh search.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "tests/engine/core/probes.h"
#include "tests/support/scene_fixture.h"

namespace {

using engine::SceneObject;
using test::Journal;
using test::Probe;

class Lifecycle : public test::SceneFixture {
 protected:
  // The probe types must be known before a scene names them. The journal outlives a single test,
  // so entries left by an earlier one are dropped here.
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
  // Clearing here separates the calls made by loading from those made by the first frame.
  Journal().clear();
  Frames(1);
  // All the starts come before the first update, even across objects, so an Update may rely on
  // every component here having started. Within each phase a parent comes before its child, and
  // the whole subtree of A before B.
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
  // Off sits on an active object, so it gets Awake although it is disabled, but no OnEnable.
  // Hidden and Inner get nothing: an inactive parent holds back its whole subtree.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Off.Awake"}));
  Frames(2);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"Off.Awake"}));
  Journal().clear();
  // The journal is compared without running a frame, so the wake calls for the whole subtree must
  // happen inside SetActive.
  Object("/Hidden").SetActive(true);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"H.Awake", "H.OnEnable", "I.Awake", "I.OnEnable"}));
  Object("/Off").GetComponent<Probe>()->SetEnabled(true);
  // Drops the wake calls and whatever enabling Off has written, leaving only the frame's own calls
  // to compare.
  Journal().clear();
  Frames(1);
  // Off was enabled after Hidden was activated and also stands after it in the scene; its delayed
  // Start still comes before the first Update of the others.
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
  // The new component has no label from JSON, so its entries carry the probe's default one,
  // "probe".
  auto* probe = Object("/A").AddComponent<Probe>();
  EXPECT_EQ(Journal(), (std::vector<std::string>{"probe.Awake", "probe.OnEnable"}));
  // Waking is immediate, but Start waits for the next frame, so code that adds a component must
  // not count on its Start having run.
  EXPECT_FALSE(probe->started());
  Frames(1);
  EXPECT_TRUE(probe->started());
  // The frame that starts the component also updates it, exactly once.
  EXPECT_EQ(probe->updates, 1);
}

TEST_F(Lifecycle, DestructionTakesEffectAtTheEndOfTheFrameAndEmptiesRefs) {
  LoadScene(R"({"objects": [
    {"name": "Parent", "components": [{"type": "Probe", "label": "P"}],
     "children": [{"name": "Child", "components": [{"type": "Probe", "label": "C"}]}]}
  ]})");
  Frames(1);
  SceneObject& parent = Object("/Parent");
  // Refs are used here because they can be tested after their object is gone; the plain reference
  // above must not be touched once the frame has ended.
  engine::Ref<SceneObject> parentRef(&parent);
  engine::Ref<Probe> childProbe(Object("/Parent/Child").GetComponent<Probe>());
  Journal().clear();
  engine::Destroy(parent);
  // Still there until the frame ends.
  EXPECT_TRUE(parentRef);
  EXPECT_TRUE(childProbe);
  Frames(1);
  EXPECT_FALSE(parentRef);
  // Only the parent was passed to Destroy; the child's component goes with it.
  EXPECT_FALSE(childProbe);
  EXPECT_TRUE(childProbe.Expired());
  EXPECT_EQ(scene().Find("/Parent"), nullptr);
  // The parent finishes both of its calls before the child begins, so a child's OnDisable must not
  // expect its parent's components to be still enabled.
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"P.OnDisable", "P.OnDestroy", "C.OnDisable", "C.OnDestroy"}));
}

TEST_F(Lifecycle, DestroyingOneComponentKeepsItsObject) {
  LoadScene(
      R"({"objects": [{"name": "A", "components": [{"type": "Probe"}, {"type": "Marker"}]}]})");
  SceneObject& a = Object("/A");
  // Passing a component rather than its object limits the destruction to that component, so the
  // reference to the object stays valid after the frame.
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
  // Installed after loading, so the count below covers only the three frames.
  engine::LogCapture log;
  Frames(3);
  EXPECT_EQ(Object("/Good").GetComponent<Probe>()->updates, 3);
  // One error for each frame: the failing component is not switched off after its first exception,
  // and Good is still updated every time.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
  const auto records = log.Records();
  // Stops the test here if nothing was logged, because the next lines read the first record.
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
  // Off stands before On among the children, so the two calls give different probes: by default
  // the inactive one is passed over, and with true it is found first.
  EXPECT_EQ(root.GetComponentInChildren<Probe>()->label, "on");
  EXPECT_EQ(root.GetComponentInChildren<Probe>(true)->label, "off");
  std::vector<Probe*> all;
  root.GetComponentsInChildren(all, true);
  EXPECT_EQ(all.size(), 2u);
  // On has no Marker of its own, so the search must climb to Root.
  EXPECT_EQ(Object("/Root/On").GetComponentInParent<test::Marker>()->value, 1);
  // Root carries no probe and the one on Off is inactive, so only the probe on On is counted.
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
  // Taken while the first scene is alive, to show that changing scenes empties refs into the old
  // one.
  engine::Ref<Probe> old(Object("/X").GetComponent<Probe>());
  Journal().clear();
  engine::SceneManager::LoadScene(1);
  EXPECT_EQ(scene().name(), "First");  // not before the frame ends
  Frames(1);
  EXPECT_EQ(scene().name(), "Second");
  EXPECT_EQ(scene().buildIndex(), 1);
  EXPECT_FALSE(old);
  // The old scene is torn down completely before the new one wakes. There is no second.Start yet,
  // because the load happens at the end of the frame and starting belongs to the next.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"first.OnDisable", "first.OnDestroy",
                                                 "second.Awake", "second.OnEnable"}));
  // With two scenes in the build the valid indices are 0 and 1. A bad index throws at the call
  // itself instead of waiting for the end of the frame.
  EXPECT_THROW(engine::SceneManager::LoadScene(2), std::out_of_range);
  EXPECT_THROW(engine::SceneManager::LoadScene(-1), std::out_of_range);
}

TEST_F(Lifecycle, ABrokenSceneFileKeepsTheCurrentSceneAndSaysWhy) {
  LoadBuild({R"({"name": "First", "objects": []})",
             R"({"objects": [{"name": "Y", "components": [{"type": "Nope"}]}]})"});
  engine::LogCapture log;
  engine::SceneManager::LoadScene(1);
  // The file is read only at the end of this frame, so its fault reaches the log and not the
  // caller of LoadScene.
  Frames(1);
  EXPECT_EQ(scene().name(), "First");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "unknown component type 'Nope'"));
}

TEST_F(Lifecycle, InstantiateCopiesFieldsAndWakesTheCopy) {
  LoadScene(
      R"({"objects": [{"name": "Template", "components": [{"type": "Probe", "label": "T", "count": 7}],
                             "children": [{"name": "Part", "components": [{"type": "Marker", "value": 3}]}]}]})");
  Journal().clear();
  // The copy takes its label from the template, so its journal entries read "T." as well; clearing
  // the journal first keeps them apart from the template's own wake.
  SceneObject& copy = engine::Instantiate(Object("/Template"));
  EXPECT_EQ(copy.GetComponent<Probe>()->count, 7);
  EXPECT_EQ(copy.node().GetChild(0)->sceneObject().GetComponent<test::Marker>()->value, 3);
  // Compared before any frame, so the copy wakes inside Instantiate. The copied Marker adds no
  // entry.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"T.Awake", "T.OnEnable"}));
  Frames(1);
  // The template stays in the scene, so it is found along with its copy.
  EXPECT_EQ(engine::FindObjectsOfType<Probe>().size(), 2u);
}

// Records the first of each of its per-frame calls.
class Stepper final : public engine::Behaviour {
 public:
  // Filled from the scene's JSON through the field registered in the test, to tell the two scenes'
  // entries apart.
  std::string label = "s";

 protected:
  void Start() override { Journal().push_back(label + ".Start"); }
  void FixedUpdate() override {
    // A frame may hold two or three physics steps, so only the first is written; otherwise the
    // expected list would depend on how they fall.
    if (fixed_++ == 0) Journal().push_back(label + ".FixedUpdate");
  }
  void Update() override {
    if (updates_++ == 0) Journal().push_back(label + ".Update");
  }

 private:
  int fixed_ = 0;
  int updates_ = 0;
};

// A scene's first frame starts its components before any physics step, whether it is the first
// scene or one loaded at the end of a frame.
TEST_F(Lifecycle, ANewSceneStartsBeforeItsFirstPhysicsStep) {
  // A static initializer runs once in the process, so the type is not registered again if this
  // test is repeated.
  static const bool registered = [] {
    engine::TypeRegistry::Instance().Register<Stepper>("Stepper").Field("label", &Stepper::label);
    return true;
  }();
  (void)registered;
  // A copy of the current options, so that only the frame length differs after the restart.
  engine::EngineOptions options = engine().options();
  options.fixedFrameSeconds = 0.05;  // every frame holds two or three physics steps
  // Restarting comes before LoadBuild, so the scenes are loaded into the engine that has the long
  // frames.
  Restart(options);
  LoadBuild(
      {R"({"objects": [{"name": "X", "components": [{"type": "Stepper", "label": "first"}]}]})",
       R"({"objects": [{"name": "Y", "components": [{"type": "Stepper", "label": "second"}]}]})"});
  Frames(1);
  // The single Start comes before the first physics step although that step comes before Update,
  // so FixedUpdate may rely on what Start set up.
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"first.Start", "first.FixedUpdate", "first.Update"}));
  Journal().clear();
  engine::SceneManager::LoadScene(1);
  // The first of these frames ends with the load, and the second is the new scene's first frame.
  // The old scene adds nothing in between, since its entries were already written once.
  Frames(2);
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"second.Start", "second.FixedUpdate", "second.Update"}));
}

// Does something drastic from inside its own OnDisable or OnDestroy.
class Demolisher final : public engine::Behaviour {
 public:
  // One kind of change for each case in the table; the two Add acts work on the demolisher's own
  // object and need no target.
  enum class Act { DestroyTarget, DestroyTargetProbe, AddChild, AddProbe, MoveTargetToRoot };
  bool inDisable = false;  // otherwise in OnDestroy
  Act act = Act::DestroyTarget;
  // A ref rather than a pointer, because the target may already be gone when the callback runs;
  // each act that uses it tests it first.
  engine::Ref<SceneObject> target;

 protected:
  void OnDisable() override {
    if (inDisable) Run();
  }
  void OnDestroy() override {
    if (!inDisable) Run();
  }

 private:
  // Runs in the middle of a destruction, so the engine must cope with its lists of children and
  // components changing while it works through them.
  void Run() {
    switch (act) {
      case Act::DestroyTarget:
        if (target) engine::Destroy(*target);
        break;
      case Act::DestroyTargetProbe:
        // The target must carry a Probe, as the lookup's result is dereferenced without a test.
        if (target) engine::Destroy(*target->GetComponent<Probe>());
        break;
      case Act::AddChild:
        // Adds a child to an object that is already dying. The new object is expected to die too,
        // and its probe's label L lets the test count its OnDestroy.
        sceneObject().scene().CreateObject("Late", &node()).AddComponent<Probe>()->label = "L";
        break;
      case Act::AddProbe:
        sceneObject().AddComponent<Probe>()->label = "P";
        break;
      case Act::MoveTargetToRoot:
        // A null parent makes the target a root of the scene, out of the subtree that is being
        // destroyed.
        if (target) target->node().SetParent(nullptr);
        break;
    }
  }
};

// One row of the table: who acts, from which callback, on what, and what must be left afterwards.
// The paths refer to the scene loaded by the test below.
struct DemolitionCase {
  const char* name;
  const char* host;  // where the demolisher sits
  bool inDisable;
  Demolisher::Act act;
  // Empty when the act needs no target. If destroyed is empty this must be set, because the test
  // then takes the target as the root of the doomed subtree.
  const char* target;
  const char* destroyed;  // the object destroyed by the test; empty: the demolisher alone
  // Full paths in hierarchy order, parents before children, since they are compared as a list with
  // the output of CollectPaths.
  std::vector<std::string> survivors;
  std::vector<std::string> gone;  // probe labels that must have had exactly one OnDestroy
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; failures then show the case's name.
void PrintTo(const DemolitionCase& c, std::ostream* os) {
  *os << c.name;
}

class Demolition : public Lifecycle, public ::testing::WithParamInterface<DemolitionCase> {};

// Adds the object itself before its children, which gives the order that the survivors lists are
// written in.
void CollectPaths(const engine::Node& n, std::vector<std::string>& out) {
  out.push_back(n.sceneObject().Path());
  for (const engine::Node* child : n.children()) CollectPaths(*child, out);
}

// A callback of a dying object may destroy, add or move anything, its own family included;
// nothing it does may reach freed memory, and everything that was below the dying object when
// its destruction began goes with it.
TEST_P(Demolition, CallbacksOfADyingSubtreeMayDestroyAddAndMoveObjects) {
  const DemolitionCase& c = GetParam();
  LoadScene(R"({"objects": [
    {"name": "Root", "components": [{"type": "Probe", "label": "R"}], "children": [
      {"name": "A", "components": [{"type": "Probe", "label": "A"}],
       "children": [{"name": "A1", "components": [{"type": "Probe", "label": "A1"}]}]},
      {"name": "B", "components": [{"type": "Probe", "label": "B"}]}]},
    {"name": "Keep", "components": [{"type": "Probe", "label": "K"}]}
  ]})");
  Frames(1);
  // Added after the scene has run a frame, so it is the last component on its host, behind the
  // host's own probe.
  auto* demolisher = Object(c.host).AddComponent<Demolisher>();
  demolisher->inDisable = c.inDisable;
  demolisher->act = c.act;
  if (*c.target) demolisher->target = &Object(c.target);
  // The doomed subtree is recorded before anything is destroyed. In DyingChildMovesItsSiblingAway,
  // B is moved to the root by A's OnDestroy, yet it must still die because it was below Root at
  // this point.
  std::vector<engine::Ref<SceneObject>> doomed;
  std::vector<engine::Node*> walk{&Object(*c.destroyed ? c.destroyed : c.target).node()};
  // A walk with an explicit stack. The order in which the nodes are visited does not matter, as
  // every ref is only tested for being empty.
  while (!walk.empty()) {
    engine::Node* n = walk.back();
    walk.pop_back();
    doomed.emplace_back(&n->sceneObject());
    for (engine::Node* child : n->children()) walk.push_back(child);
  }
  Journal().clear();
  if (*c.destroyed) {
    engine::Destroy(Object(c.destroyed));
  } else {
    // Destroys the demolisher alone; its host goes only if the callback destroys it or one of its
    // ancestors.
    engine::Destroy(*demolisher);
  }
  // One frame carries out the destruction; the others leave room for destructions that were asked
  // for from inside a callback.
  Frames(3);

  for (const auto& ref : doomed) EXPECT_FALSE(ref);
  std::vector<std::string> paths;
  for (const engine::Node* root : scene().roots()) CollectPaths(*root, paths);
  EXPECT_EQ(paths, c.survivors);
  // Counts objects independently of the walk from the roots, so one that was detached but never
  // removed would show up here.
  EXPECT_EQ(scene().objectCount(), c.survivors.size());
  for (const std::string& label : c.gone) {
    // Exactly one call, however often the object was destroyed: in ChildDestroysTheDyingParent,
    // Root is destroyed by the test and again by A1's callback, but R may appear only once.
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), label + ".OnDestroy"), 1) << label;
  }
  // The survivors still run.
  if (!c.survivors.empty()) {
    // Shows that the scene still updates after the demolition. The case that also destroys Keep
    // leaves no survivors, so there is nothing to look at.
    const auto updates = Object(c.survivors.front()).GetComponent<Probe>()->updates;
    Frames(1);
    EXPECT_EQ(Object(c.survivors.front()).GetComponent<Probe>()->updates, updates + 1);
  }
}

using Act = Demolisher::Act;
// The cases pair a host with an act up, down or across the hierarchy. In
// ChildDestroysItsParentWhileOnlyItDies the test destroys A1, whose OnDestroy then destroys A, so
// Root, B and Keep remain and both A1 and A report one OnDestroy. The last two cases destroy only
// the demolisher component, and any object that goes is taken by its callback.
INSTANTIATE_TEST_SUITE_P(
    Table, Demolition,
    ::testing::Values(DemolitionCase{"ParentDestroysItsChild",
                                     "/Root",
                                     false,
                                     Act::DestroyTarget,
                                     "/Root/A",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"ParentDisableDestroysAGrandchild",
                                     "/Root",
                                     true,
                                     Act::DestroyTarget,
                                     "/Root/A/A1",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"ChildDestroysTheDyingParent",
                                     "/Root/A/A1",
                                     false,
                                     Act::DestroyTarget,
                                     "/Root",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"ChildDestroysItsParentWhileOnlyItDies",
                                     "/Root/A/A1",
                                     false,
                                     Act::DestroyTarget,
                                     "/Root/A",
                                     "/Root/A/A1",
                                     {"/Root", "/Root/B", "/Keep"},
                                     {"A1", "A"}},
                      DemolitionCase{"ParentDestroysAChildComponent",
                                     "/Root",
                                     true,
                                     Act::DestroyTargetProbe,
                                     "/Root/B",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"DyingObjectDestroysAnotherOne",
                                     "/Root/B",
                                     false,
                                     Act::DestroyTarget,
                                     "/Keep",
                                     "/Root",
                                     {},
                                     {"R", "A", "A1", "B", "K"}},
                      DemolitionCase{"DyingObjectGrowsAChild",
                                     "/Root/A",
                                     false,
                                     Act::AddChild,
                                     "",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B", "L"}},
                      DemolitionCase{"DyingObjectGainsAComponent",
                                     "/Root/A",
                                     true,
                                     Act::AddProbe,
                                     "",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B", "P"}},
                      DemolitionCase{"DyingChildMovesItsSiblingAway",
                                     "/Root/A",
                                     false,
                                     Act::MoveTargetToRoot,
                                     "/Root/B",
                                     "/Root",
                                     {"/Keep"},
                                     {"R", "A", "A1", "B"}},
                      DemolitionCase{"LoneComponentDestroysItsObject",
                                     "/Keep",
                                     false,
                                     Act::DestroyTarget,
                                     "/Keep",
                                     "",
                                     {"/Root", "/Root/A", "/Root/A/A1", "/Root/B"},
                                     {"K"}},
                      DemolitionCase{"LoneComponentDestroysAChild",
                                     "/Root",
                                     true,
                                     Act::DestroyTarget,
                                     "/Root/A",
                                     "",
                                     {"/Root", "/Root/B", "/Keep"},
                                     {"A", "A1"}}),
    [](const ::testing::TestParamInfo<DemolitionCase>& info) { return info.param.name; });

// A scene query kept from frame to frame answers as a fresh search after every kind of change
// to the scene, so it never hands out a component that is gone or misses one that came.
class KeptQuery;
// The change is a plain function pointer, so the lambdas in the table cannot capture anything and
// must reach the scene through the fixture they are given.
struct QueryCase {
  const char* name;
  void (*change)(KeptQuery& f);
};

void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.name;
}

// The using lines make these fixture members public, because the lambdas in the table are not
// members of the class and could not call protected ones.
class KeptQuery : public Lifecycle, public ::testing::WithParamInterface<QueryCase> {
 public:
  using Lifecycle::engine;
  using Lifecycle::Object;
  using Lifecycle::scene;
};

// Turns probes into text, so that two answers can be compared by content and order and a failure
// prints readable names.
std::vector<std::string> Labels(const std::vector<Probe*>& probes) {
  std::vector<std::string> labels;
  for (const Probe* p : probes) labels.push_back(p->label);
  return labels;
}

// The inactive object with a probe is there so that the cases can activate it or move another
// object below it.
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
  // This first call also makes the query do its search before the change. Without it the call
  // below would be the first one, and an outdated answer could not show.
  ASSERT_EQ(Labels(query.Active(&scene())), (std::vector<std::string>{"R", "A", "B"}));
  GetParam().change(*this);
  // Asks for the active scene again instead of using an earlier reference, because a case may have
  // put another scene in place. The order of the labels counts too, as in Reordered, where B moves
  // ahead of A.
  EXPECT_EQ(Labels(query.Active(engine().activeScene())),
            Labels(engine::FindObjectsOfType<Probe>()));
}

// Each case changes the scene in one way that can alter the answer: which probes exist, whether
// they are active, their order, or the scene itself.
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
                    // Destruction waits for the end of a frame, so without this step the object
                    // would still be present and the case would test nothing.
                    f.engine().Step();
                  }},
        QueryCase{"DestroyedComponent",
                  [](KeptQuery& f) {
                    engine::Destroy(*f.Object("/Root/B").GetComponent<Probe>());
                    // The object B stays while its probe goes, so noticing destroyed objects alone
                    // would not be enough.
                    f.engine().Step();
                  }},
        QueryCase{"MovedUnderAnInactiveObject",
                  [](KeptQuery& f) {
                    // A itself stays active but now has an inactive ancestor, so its probe must
                    // drop out of the answer without any SetActive call on A.
                    f.Object("/Root/A").node().SetParent(&f.Object("/Root/Off").node());
                  }},
        QueryCase{"Reordered", [](KeptQuery& f) { f.Object("/Root/B").node().SetSiblingIndex(0); }},
        QueryCase{"Activated", [](KeptQuery& f) { f.Object("/Root/Off").SetActive(true); }},
        QueryCase{"Deactivated", [](KeptQuery& f) { f.Object("/Root/A").SetActive(false); }},
        QueryCase{"AnotherScene",
                  [](KeptQuery& f) {
                    // The query is then asked with whichever scene is active after this call, so
                    // it must not go on answering from the scene it searched first.
                    engine::Scene& next = f.engine().CreateEmptyScene("Next");
                    next.CreateObject("Only").AddComponent<Probe>()->label = "only";
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
